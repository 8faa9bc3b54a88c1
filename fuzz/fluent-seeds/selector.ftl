s = { $n ->
   *[one] x
}
