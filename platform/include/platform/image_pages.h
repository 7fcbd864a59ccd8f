#pragma once

// The pages of a program's or library's code and constants, mapped in one
// call instead of one fault at a time. A short-lived program touches much of
// its code while it runs once: each first touch of a 64 KiB stretch costs a
// fault, and on a virtual machine whose page tables are shadowed a fault
// costs tens of microseconds, while mapping pages the kernel already holds in
// its cache costs a fraction of a microsecond each. What the call cannot
// save is the host's own first touch of each page on such a machine (1.4
// to 2.2 microseconds a page, mapped ahead or not): over a whole batch the
// gain is small, and a library bound for one short call may cost more to
// map than it saves.
// Only the read-only parts are mapped: the writable ones would be copied,
// page by page, whether used or not.

namespace platform {

// Maps the read-only segments of the loaded image (the program or a shared
// library) that holds `address`. Only a request: false when the image is not
// found or the kernel does not map ahead (the pages are then faulted in as
// they are touched, as before).
bool MapImageReadOnlyPages(const void* address) noexcept;

}  // namespace platform
