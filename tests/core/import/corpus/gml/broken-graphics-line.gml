graph [ node [ id 1 graphics [ x 1 y 2 Line [ point [ x 1 ] point ] ] ] edge [ source 1 target 1 graphics [ Line [ point [ ] ] ] ] ]
