// SPDX-License-Identifier: GPL-3.0-or-later
// The state file's description of the machine: "host_info" with its GPUs, and "time_stats".

#include <string>
#include <utility>

#include "core/numbers.h"
#include "read/state_reading.h"

namespace tovrik::state {

// coprocs sets middle so that its depth-3 children go to gpuListChild. The range relies on the
// order of Name: every name from kTimezone to kDFree is captured, and hostInfoField stores each of
// them.
void hostInfoChild(Reading& reading, Name name) {
    if (name == Name::kCoprocs)
        reading.middle = name;
    else if (name >= Name::kTimezone && name <= Name::kDFree)
        reading.beginField(name);
}

// Each known coproc block starts a new Gpu whose type comes from the element's name, and records
// the block in inner. inner then sends the block's depth-4 children to gpuChild and makes
// endElement call endGpu at depth 3. Any other element returns without setting inner, so
// startElement skips its children.
void gpuListChild(Reading& reading, Name name) {
    const char* type = nullptr;
    switch (name) {
        case Name::kCoprocCuda:
            type = "NVIDIA";
            break;
        case Name::kCoprocAti:
            type = "ATI";
            break;
        case Name::kCoprocIntelGpu:
            type = "intel_gpu";
            break;
        case Name::kCoprocAppleGpu:
            type = "apple_gpu";
            break;
        case Name::kCoproc:
            // The type stays empty until the block's own type child fills it in.
            type = "";  // the generic block names its type inside
            break;
        default:
            return;
    }
    reading.gpu = Gpu{};
    reading.gpu.type = type;
    reading.inner = name;
}

// type is captured only inside a generic coproc block; in a named block, the type set from the
// element's name stands.
void gpuChild(Reading& reading, Name name) {
    if (name == Name::kCount || name == Name::kName || name == Name::kAvailableRam ||
        name == Name::kPeakFlops || (name == Name::kType && reading.inner == Name::kCoproc))
        reading.beginField(name);
}

// Relies on the order of Name: every name from kOnFrac to kLastUpdate is a time_stats field.
void timeStatsChild(Reading& reading, Name name) {
    if (name >= Name::kOnFrac && name <= Name::kLastUpdate) reading.beginField(name);
}

// Writes straight into list.host rather than into a record added at the end, so a second host_info
// overwrites the first field by field.
void hostInfoField(Reading& reading, Name name, const std::string& text) {
    HostInfo& host = reading.list.host;
    switch (name) {
        case Name::kTimezone:
            host.timezone = leadingInteger(text);
            return;
        case Name::kDomainName:
            host.domain_name = text;
            return;
        case Name::kHostCpid:
            host.host_cpid = text;
            return;
        case Name::kOsName:
            host.os_name = text;
            return;
        case Name::kOsVersion:
            host.os_version = text;
            return;
        case Name::kProductName:
            host.product_name = text;
            return;
        case Name::kPNcpus:
            host.p_ncpus = leadingInt32(text);
            return;
        case Name::kPVendor:
            host.p_vendor = text;
            return;
        case Name::kPModel:
            host.p_model = text;
            return;
        case Name::kPFpops:
            host.p_fpops = leadingDouble(text);
            return;
        case Name::kPIops:
            host.p_iops = leadingDouble(text);
            return;
        case Name::kMNbytes:
            host.m_nbytes = leadingDouble(text);
            return;
        case Name::kMSwap:
            host.m_swap = leadingDouble(text);
            return;
        case Name::kDTotal:
            host.d_total = leadingDouble(text);
            return;
        case Name::kDFree:
            host.d_free = leadingDouble(text);
            return;
        default:
            return;
    }
}

// Fills the Gpu that gpuListChild started. A type value only arrives here from a generic coproc
// block, because gpuChild captures it nowhere else.
void gpuField(Reading& reading, Name name, const std::string& text) {
    Gpu& gpu = reading.gpu;
    if (name == Name::kCount)
        gpu.count = leadingInt32(text);
    else if (name == Name::kName)
        gpu.name = text;
    else if (name == Name::kAvailableRam)
        gpu.available_ram = leadingDouble(text);
    else if (name == Name::kPeakFlops)
        gpu.peak_flops = leadingDouble(text);
    else if (name == Name::kType)
        gpu.type = text;
}

// Runs when a GPU block closes at depth 3. For file_xfer blocks, endElement skips this call.
void endGpu(Reading& reading) {
    // A list far longer than any machine's is a damaged file: it is not kept growing.
    constexpr size_t kMostGpuKinds = 64;
    // Once 64 kinds are kept, later blocks are still parsed but dropped. Either way, reading.gpu
    // is reset by the next gpuListChild.
    if (reading.list.host.gpus.size() < kMostGpuKinds)
        reading.list.host.gpus.push_back(std::move(reading.gpu));
}

// Every time_stats value is a number, so the text is parsed once before the switch. A name outside
// the range leaves the host untouched.
void timeStatsField(Reading& reading, Name name, const std::string& text) {
    HostInfo& host = reading.list.host;
    const double value = leadingDouble(text);
    switch (name) {
        case Name::kOnFrac:
            host.on_frac = value;
            return;
        case Name::kConnectedFrac:
            host.connected_frac = value;
            return;
        case Name::kCpuAndNetworkAvailableFrac:
            host.cpu_and_network_available_frac = value;
            return;
        case Name::kActiveFrac:
            host.active_frac = value;
            return;
        case Name::kGpuActiveFrac:
            host.gpu_active_frac = value;
            return;
        case Name::kClientStartTime:
            host.client_start_time = value;
            return;
        case Name::kTotalStartTime:
            host.total_start_time = value;
            return;
        case Name::kPreviousUptime:
            host.previous_uptime = value;
            return;
        case Name::kLastUpdate:
            host.last_update = value;
            return;
        default:
            return;
    }
}

}  // namespace tovrik::state
