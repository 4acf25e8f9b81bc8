// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/project_name.h"

namespace tovrik {
namespace {

// Only ASCII letters, digits, '.', '-' and '_' pass. Every other byte, including each byte of a
// multi-byte UTF-8 character, becomes '_'.
bool keptInFileName(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

}  // namespace

std::string_view urlHost(std::string_view url) {
    if (const size_t scheme = url.find("://"); scheme != std::string_view::npos)
        url.remove_prefix(scheme + 3);
    url = url.substr(0, url.find('/'));
    if (const size_t user = url.rfind('@'); user != std::string_view::npos)
        url.remove_prefix(user + 1);
    if (url.substr(0, 1) == "[") return url.substr(0, url.find(']') + 1);  // an IPv6 address
    return url.substr(0, url.find(':'));
}

std::string projectDisplayName(const Project& project) {
    if (!project.name.empty()) return project.name;
    const std::string_view host = urlHost(project.master_url);
    return std::string(host.empty() ? std::string_view(project.master_url) : host);
}

std::string escapeProjectUrl(std::string_view master_url) {
    if (const size_t scheme = master_url.find("://"); scheme != std::string_view::npos)
        master_url.remove_prefix(scheme + 3);
    std::string escaped(master_url);
    for (char& c : escaped)
        if (!keptInFileName(c)) c = '_';
    if (!escaped.empty() && escaped.back() == '_') escaped.pop_back();
    return escaped;
}

}  // namespace tovrik
