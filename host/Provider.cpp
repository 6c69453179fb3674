/*
 * Loads a provider library and looks up its entry points by name. A name that is not found leaves
 * a null pointer and goes into the missing list, yet the load succeeds, so callers must test a
 * pointer before calling through it.
 */
#include "host/Provider.h"

namespace {

template <class Pointer>
void resolve(const platform::Library& library, const char* name, Pointer& pointer, std::vector<std::string>& missing) {
    pointer = reinterpret_cast<Pointer>(library.symbol(name));
    if (!pointer) missing.emplace_back(name);
}

}  // namespace

std::unique_ptr<Provider> Provider::load(const std::string& path, std::string& error) {
    auto library = platform::Library::load(path, error);
    if (!library) return nullptr;
    auto provider = std::make_unique<Provider>();
#define SCC_RESOLVE(name, parameters) resolve(*library, #name, provider->entry_.name, provider->missing_);
    SCC_ENTRY_POINTS(SCC_RESOLVE)
#undef SCC_RESOLVE
    resolve(*library, "SccGetVersion", provider->entry_.SccGetVersion, provider->missing_);
    provider->library_ = std::move(library);
    return provider;
}
