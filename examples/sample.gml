Creator "corvena examples"
graph [
  directed 0
  comment "Nested graphics lists carry position, size and fill."
  node [
    id 1
    label "alpha"
    score 0.75
    graphics [ x 10.5 y -20.0 w 8.0 h 6.0 type "oval" fill "#E41A1C" outline "#000000" ]
  ]
  node [
    id 2
    label "beta"
    score 1.5
    graphics [ x 60.0 y 15.25 w 4.0 h 4.0 fill "#377EB8" ]
  ]
  node [
    id 3
    label "gamma"
    score -2
    graphics [ x -30.0 y 45.0 w 12.0 h 12.0 fill "#4DAF4A" ]
  ]
  node [
    id 7
    label "delta"
    graphics [ x 5.0 y 80.0 ]
  ]
  edge [
    source 1
    target 2
    weight 2.0
    graphics [ width 1.5 fill "#999999" Line [ point [ x 10.5 y -20.0 ] point [ x 35.0 y -30.0 ] point [ x 60.0 y 15.25 ] ] ]
  ]
  edge [ source 2 target 3 weight 0.5 ]
  edge [ source 3 target 7 weight 1.0 graphics [ fill "#FF7F00" ] ]
  edge [ source 7 target 1 weight 3.0 ]
]
