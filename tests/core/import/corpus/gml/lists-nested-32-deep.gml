graph [
  node [ id 1 a [ b [ b [ b [ b [ b [ b [ b [ b [ b [ b [ b [ b [ b [ b [ b [ b [ b [ b [ b [ b [ b [ b [ b [ b [ b [ b [ b [ b [ b [ b 1 ] ] ] ] ] ] ] ] ] ] ] ] ] ] ] ] ] ] ] ] ] ] ] ] ] ] ] ] ] ] ]
]
