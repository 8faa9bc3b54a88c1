# comment
-term = t
m = { -term }
  .attr = v
