/*
 * Looks up the builder of a kind and runs it with the context.
 */
#include "Home/Views/HomePageFactory.h"

namespace vantel {

HomePage HomePageFactory::build(Kind kind, const HomePageContext& context) const {
    const Builder& builder = builders_[std::size_t(kind)];
    if (!builder) return {};
    return builder(context);
}

}  // namespace vantel
