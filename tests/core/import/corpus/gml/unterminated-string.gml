graph [ node [ id 1 label "unterminated ] node [ id 2 ] ]
