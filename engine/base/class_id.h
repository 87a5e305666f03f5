// SPDX-License-Identifier: MIT
#pragma once

namespace QN50 {

// A class identity: the address of the class's static GetClassId, unique per class.
using TClassId = const void*;

}  // namespace QN50
