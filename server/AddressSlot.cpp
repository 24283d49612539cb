#include "AddressSlot.h"

namespace pucklane::server {

AddressSlot::AddressSlot(std::map<std::string, int>& counts, std::string address)
    : counts_(&counts), address_(std::move(address)) {
    ++(*counts_)[address_];
}

AddressSlot::AddressSlot(AddressSlot&& o) noexcept
    : counts_(o.counts_), address_(std::move(o.address_)) {
    o.counts_ = nullptr;
}

AddressSlot::~AddressSlot() {
    if (counts_ == nullptr) return;
    auto it = counts_->find(address_);
    if (it != counts_->end() && --it->second <= 0) counts_->erase(it);
}

}  // namespace pucklane::server
