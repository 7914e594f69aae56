/*
 * Gives the default template name and aspect ratio as texts.
 */
#include "commands/surface/records.h"

namespace lf {

std::string default_template() { return "hero"; }
std::string default_aspect_ratio() { return "9:16"; }

}  // namespace lf
