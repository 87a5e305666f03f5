// SPDX-License-Identifier: MIT
#include "player/script/var_list.h"

#include "player/script/script_context.h"
#include "player/script/token.h"

namespace zp {

namespace {

std::string_view ArrayBase(std::string_view name) {
    size_t b = name.find('[');
    return b == std::string_view::npos ? std::string_view{} : name.substr(0, b);
}

}  // namespace

bool IsValidVarName(std::string_view name) {
    if (name.empty()) return false;
    unsigned char first = name[0];
    if (!IsIdentChar(first) || IsDigit(first)) return false;
    size_t i = 1;
    while (i < name.size() && name[i] != '[') {
        if (!IsIdentChar(name[i])) return false;
        ++i;
    }
    if (i == name.size()) return true;
    if (name.back() != ']') return false;
    for (++i; i + 1 < name.size(); ++i) {
        char c = name[i];
        if (!IsDigit(c) && c != '-' && c != ',') return false;
    }
    return true;
}

void TVarList::Clear() {
    vars_.clear();
    index_.clear();
    arrays_.clear();
}

int TVarList::IndexOf(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? -1 : it->second;
}

bool TVarList::Find(std::string_view name, TVar& out) const {
    int i = IndexOf(name);
    if (i < 0) return false;
    out = vars_[i];
    return true;
}

bool TVarList::IsArrayName(std::string_view name) const {
    return !arrays_.empty() && arrays_.find(name) != arrays_.end();
}

bool TVarList::GetVar(std::string_view name, TVar& out) {
    int i = IndexOf(name);
    if (i >= 0) {
        out = vars_[i];
        return true;
    }
    out.Name = name;
    out.Value.Clear();
    if (!context_) return false;
    return context_->GetDottedVar(context_->CurrentElement(), std::string(name), out.Value, *this);
}

bool TVarList::SetVar(TVar& record) {
    int i = IndexOf(record.Name);
    if (i >= 0) {
        vars_[i].Value = record.Value;
        return true;
    }
    if (context_ && context_->SetDottedVar(context_->CurrentElement(), record, *this)) return true;
    return AddVar(record);
}

bool TVarList::SetValue(std::string_view name, const TValue& value) {
    int i = IndexOf(name);
    if (i < 0) return false;
    vars_[i].Value = value;
    return true;
}

bool TVarList::AddVar(const TVar& record) {
    if (Exists(record.Name)) return true;
    if (!IsValidVarName(record.Name)) return false;
    Append(record);
    if (context_ && record.Name.find('.') != std::string::npos) context_->ReportAddVar(record.Name);
    return true;
}

bool TVarList::AddNew(const TVar& record) {
    if (Exists(record.Name)) return true;
    if (!IsValidVarName(record.Name)) return false;
    Append(record);
    return true;
}

bool TVarList::Remove(std::string_view name) {
    int i = IndexOf(name);
    if (i < 0) return false;
    vars_.erase(vars_.begin() + i);
    Reindex();
    return true;
}

void TVarList::CopyTo(TVarList& other) const {
    for (const TVar& v : vars_) other.AddVar(v);
}

void TVarList::AssignFrom(const TVarList& other) {
    if (this == &other) return;
    vars_ = other.vars_;
    index_ = other.index_;
    arrays_ = other.arrays_;
}

void TVarList::Append(const TVar& record) {
    index_.emplace(record.Name, static_cast<int>(vars_.size()));
    std::string_view base = ArrayBase(record.Name);
    if (!base.empty()) ++arrays_[std::string(base)];
    vars_.push_back(record);
}

void TVarList::Reindex() {
    index_.clear();
    arrays_.clear();
    for (size_t i = 0; i < vars_.size(); ++i) {
        index_.emplace(vars_[i].Name, static_cast<int>(i));
        std::string_view base = ArrayBase(vars_[i].Name);
        if (!base.empty()) ++arrays_[std::string(base)];
    }
}

}  // namespace zp
