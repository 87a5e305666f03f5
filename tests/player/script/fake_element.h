// SPDX-License-Identifier: MIT
// A small element tree standing in for the scene player in the interpreter tests.
#pragma once

#include "player/script/script_context.h"
#include "player/script/script_element.h"
#include "player/script/script_host.h"
#include "player/script/var_list.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zp::test {

class TFakeHost;

// An element with an Id, a class name, published properties (matched without case), variables and
// children found by Id, and a few of the player's special names (NIL, SELF, PARENT, CHILDCOUNT, CHILD[n],
// ZPDB, PREEXZPE). Every store through SetVar is written to the host's trace.
class TFakeElement : public TScriptElement {
public:
    TFakeElement(TFakeHost& host, std::string id, std::string className, TFakeElement* parent);

    bool GetVar(const std::string& name, TVar& out) override;
    bool SetVar(const std::string& name, TVar& value) override;
    TScriptElement* Parent() const override { return parent_; }
    std::string Id() const override { return id_; }
    std::string ClassName() const override { return className_; }

    void SetProp(const std::string& name, TValue value);
    TValue Prop(const std::string& name) const;
    TVarList& Variables() { return vars_; }
    const std::vector<TFakeElement*>& Children() const { return children_; }
    // Compiled event scripts by event name; the test built-in SHOW runs the "Show" one.
    std::map<std::string, std::string> scripts;

private:
    TFakeHost& host_;
    std::string id_, className_;
    TFakeElement* parent_;
    std::vector<TFakeElement*> children_;
    std::vector<TVar> props_;
    TVarList vars_;
};

// The host: owns the tree, answers GetText from a table, reads include files from a folder and keeps the
// trace of element stores.
class TFakeHost : public TScriptHost {
public:
    TFakeHost();
    ~TFakeHost() override;

    TScriptContext& Context() { return context_; }
    TFakeElement* Add(std::string id, std::string className, TFakeElement* parent);
    // Destroys an element that has no children and no parent (its handle dies with it).
    void Destroy(TFakeElement* element);
    TFakeElement* Find(const std::string& id) const;
    TFakeElement* Root() const { return root_; }

    TScriptElement* Document() override { return root_; }
    std::string GetText(const std::string& id) override;
    int ReadScriptFile(const std::string& name, std::string& identity, std::string& content) override;

    std::map<std::string, std::string> texts;
    std::string includeFolder = ".";
    std::vector<std::string> trace;

private:
    TScriptContext context_;
    std::vector<std::unique_ptr<TFakeElement>> elements_;
    TFakeElement* root_ = nullptr;
};

// The standard tree of the tests:
//   ZPDB <TZPDB>
//     SCREEN1 <TZPScreen>
//       OBJ1 <TZPImage>  X=10 Y=20 TEXT='hello' ANIM=0
//         SUB <TZPImage> X=1
//       OBJ2 <TZPText>   TEXT=''
//     SCREEN2 <TZPScreen>
void BuildStandardTree(TFakeHost& host);

}  // namespace zp::test
