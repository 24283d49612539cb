#pragma once

#include <map>
#include <string>

namespace pucklane::server {

// One address's share of the per-address limit, held by its session: counted
// in `counts` from construction until destruction.
class AddressSlot {
  public:
    AddressSlot(std::map<std::string, int>& counts, std::string address);
    AddressSlot(AddressSlot&& o) noexcept;
    AddressSlot& operator=(AddressSlot&&) = delete;
    ~AddressSlot();
    const std::string& address() const { return address_; }

  private:
    std::map<std::string, int>* counts_;
    std::string address_;
};

}  // namespace pucklane::server
