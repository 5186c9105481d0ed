graph [
  node [ id 1 graphics [ x 1.0 y 2.0 ]
  node [ id 2 ]
