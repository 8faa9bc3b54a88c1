custom-note = A template reads these as ${ "{" }custom.name{ "}" }.
escapes = { "\"\\\u00e9\uD800\uFFFF" }
