graph [
  node [ id 1 ]
  node [ id 2147483648 ]
  edge [ source 1 target 2147483648 ]
]
