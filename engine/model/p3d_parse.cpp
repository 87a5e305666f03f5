// SPDX-License-Identifier: MIT
#include "engine/model/p3d_parse.h"

#include <google/protobuf/io/coded_stream.h>

#include "engine/render/proto/p3dfile.pb.h"

namespace QN50 {

bool ParseP3dFile(const void* data, size_t size, QnProtoBuf::P3dFile& out) {
    out.Clear();
    if (size > kP3dMaxFileBytes) return false;
    // The library's own array parse would log missing fields to stderr and nest 100 deep; this one keeps
    // quiet and holds the file's own limit.
    google::protobuf::io::CodedInputStream in(static_cast<const uint8_t*>(size > 0 ? data : ""),
                                              static_cast<int>(size));
    in.SetRecursionLimit(kP3dNestingLimit);
    const bool parsed = out.ParsePartialFromCodedStream(&in) && in.ConsumedEntireMessage() &&
                        in.CurrentPosition() == static_cast<int>(size) && out.IsInitialized();
    if (!parsed) out.Clear();
    return parsed;
}

}  // namespace QN50
