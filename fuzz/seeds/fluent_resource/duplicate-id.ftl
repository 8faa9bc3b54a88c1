a = x
a = y
