var __LOCAL__ =
[1, 2]
var __LOCAL__ = {}
