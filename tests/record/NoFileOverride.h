#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pucklane {

// While it lives, the calling thread's file permissions bind as they bind a
// user: root's power to read, write and search any file (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH) is out of its effective set, and comes back after.
// Threads started meanwhile inherit the lowered set.
class NoFileOverride {
  public:
    NoFileOverride() {
        if (::geteuid() != 0) {
            binding_ = true;
            return;
        }
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH));
        changed_ = ::syscall(SYS_capset, &header_, lowered) == 0;
        binding_ = changed_;
    }
    ~NoFileOverride() {
        if (changed_) ::syscall(SYS_capset, &header_, saved_);
    }
    NoFileOverride(const NoFileOverride&) = delete;
    NoFileOverride& operator=(const NoFileOverride&) = delete;

    // Whether permissions now stop this thread as they stop a user.
    bool binding() const { return binding_; }

  private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool changed_ = false;
    bool binding_ = false;
};

}  // namespace pucklane
