#include "Registry.h"

#include "runtime/Exceptions.h"

struct TRegistry::Impl {
    unsigned access = KEY_ALL_ACCESS;
    HKEY root = HKEY_LOCAL_MACHINE;
    bool lazyWrite = true;
};

TRegistry::TRegistry() : TRegistry(KEY_ALL_ACCESS) {}
TRegistry::TRegistry(unsigned access) : impl_(std::make_unique<Impl>()) {
    impl_->access = access;
}
TRegistry::~TRegistry() = default;
HKEY TRegistry::RootKey() const {
    return impl_->root;
}
void TRegistry::SetRootKey(HKEY root) {
    impl_->root = root;
}
unsigned TRegistry::Access() const {
    return impl_->access;
}
void TRegistry::SetAccess(unsigned access) {
    impl_->access = access;
}
bool TRegistry::LazyWrite() const {
    return impl_->lazyWrite;
}
void TRegistry::SetLazyWrite(bool lazy) {
    impl_->lazyWrite = lazy;
}
std::string TRegistry::CurrentPath() const {
    return {};
}
bool TRegistry::OpenKey(std::string_view, bool) {
    return false;
}
bool TRegistry::OpenKeyReadOnly(std::string_view) {
    return false;
}
void TRegistry::CloseKey() {}
bool TRegistry::KeyExists(std::string_view) {
    return false;
}
bool TRegistry::ValueExists(std::string_view) {
    return false;
}
TRegDataType TRegistry::GetDataType(std::string_view) {
    return rdUnknown;
}
std::string TRegistry::ReadString(std::string_view) {
    return {};
}
void TRegistry::WriteString(std::string_view name, std::string_view) {
    throw ERegistryException("Failed to set data for '" + std::string(name) + "'");
}
