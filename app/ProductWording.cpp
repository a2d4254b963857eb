/*
 * Turns engine texts into product texts by handing them, with the product's name, to the
 * renderer's own substitution.
 */
#include "app/ProductWording.h"

#include "render/Texts.h"

namespace zq::win {

std::string productWording(std::string text) {
    // The parameter is this function's own string, so moving it on spares a second copy and leaves
    // the caller's text unchanged.
    return orv::withAppName(std::move(text), kProductName);
}

} // namespace zq::win
