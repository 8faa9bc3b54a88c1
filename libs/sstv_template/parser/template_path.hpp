// Confinement of a template's image references to the template folder, decided on the path
// components alone so that no spelling of a reference can name a file outside it.
#pragma once

#include <string_view>

namespace tessaron::tmpl {

// True when `reference`, a relative path with "/" separators, stays inside the folder it is resolved
// in: every component is a plain name or ".". A leading "/", a ".." component anywhere or a NUL byte
// (which would cut the path short at the system call) makes it false. Repeated and trailing
// separators add no component; an empty reference has none and is inside.
bool is_inside_template_dir(std::string_view reference);

}  // namespace tessaron::tmpl
