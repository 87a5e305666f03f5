// SPDX-License-Identifier: MIT
// A small element tree standing in for the scene player in the interpreter tests.
#pragma once

#include "player/script/script_context.h"
#include "player/script/script_element.h"
#include "player/script/script_host.h"
#include "player/script/star_table.h"
#include "player/script/var_list.h"
#include "shim/win/ini_file.h"

#include <cstdint>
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
    // The operations go to the host, which records them.
    bool IsKindOf(std::string_view className) const override;
    void Show() override;
    void Update() override;
    void Process() override;
    void MouseDown() override;
    void MouseUp() override;
    void MouseMove() override;
    void InitPr() override;
    void RestoreInitialAll() override;
    void SetPos(int32_t x, int32_t y) override;
    void ToFront() override;
    void AbsolutePosition(int32_t& x, int32_t& y) const override;
    void ListAdd(TScriptElement* image) override;
    void ListRemoveById(const std::string& id) override;
    void ListRemoveElement(TScriptElement* image) override;
    void AnimStart() override;
    void AnimPlay() override;
    void EffectStart() override;
    void EffectStop() override;
    void EffectBreak() override;
    void EffectAdvance(double time) override;
    void RenderToTarget() override;
    void AddFilter(int32_t filter, double p1, double p2, double p3) override;
    bool ImagePicture(TImagePicture& out) const override;
    uint32_t PictureArgb(int frame, int x, int y) const override;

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

// A picture of a fake image: frames of Width x Height pixels (ARGB), one after another.
struct TFakePicture {
    int Width = 0;
    int Height = 0;
    int Frames = 1;
    std::vector<uint32_t> Pixels;
    uint32_t& At(int frame, int x, int y) {
        return Pixels[static_cast<size_t>((frame * Height + y) * Width + x)];
    }
};

// The host: owns the tree, answers GetText from a table, reads include files from a folder, and records
// every store through SetVar and every call of the player's operations in `trace` ("Show OBJ1",
// "SetPos OBJ1 10 20", "PlayMusic Music.Theme at 44100" ...). Show runs the element's "Show" script on the
// pool, as the player's does.
class TFakeHost : public TScriptHost, public TScriptScreens, public TScriptMedia {
public:
    TFakeHost();
    ~TFakeHost() override;

    TScriptContext& Context() { return context_; }
    TFakeElement* Add(std::string id, std::string className, TFakeElement* parent);
    // Destroys an element that has no children and no parent (its handle dies with it).
    void Destroy(TFakeElement* element);
    TFakeElement* Find(const std::string& id) const;
    TFakeElement* Root() const { return root_; }

    TScriptScreens& Screens() override { return *this; }
    TScriptMedia& Media() override { return *this; }
    TScriptElement* Document() override { return root_; }
    std::string GetText(const std::string& id) override;
    int ReadScriptFile(const std::string& name, std::string& identity, std::string& content) override;

    bool UnicodeMode() override { return unicode; }
    std::string UserFolder() override { return userFolder; }
    shim::IniFile* Settings() override { return settings.get(); }
    TStarTable* Stars() override { return &stars; }
    double Now() override { return now; }
    const TFormatSettings& FormatSettings() override { return formats; }
    static bool IsKindOf(const TScriptElement* element, std::string_view className);

    void Show(TScriptElement* e);
    void Update(TScriptElement* e) { Record("Update", e); }
    void Process(TScriptElement* e) { Record("Process", e); }
    void MouseDown(TScriptElement* e) { Record("MouseDown", e); }
    void MouseUp(TScriptElement* e) { Record("MouseUp", e); }
    void MouseMove(TScriptElement* e) { Record("MouseMove", e); }
    void InitPr(TScriptElement* e) { Record("InitPr", e); }
    void RestoreInitialAll(TScriptElement* e) { Record("RestoreInitialAll", e); }
    void SetPos(TScriptElement* e, int32_t x, int32_t y);
    void ToFront(TScriptElement* e) { Record("ToFront", e); }
    void AbsolutePosition(const TScriptElement* e, int32_t& x, int32_t& y);
    void ListAdd(TScriptElement* list, TScriptElement* image);
    void ListRemoveById(TScriptElement* list, const std::string& id);
    void ListRemoveElement(TScriptElement* list, TScriptElement* image);
    void AnimStart(TScriptElement* e) { Record("AnimStart", e); }
    void AnimPlay(TScriptElement* e) { Record("AnimPlay", e); }
    void EffectStart(TScriptElement* e) { Record("EffectStart", e); }
    void EffectStop(TScriptElement* e) { Record("EffectStop", e); }
    void EffectBreak(TScriptElement* e) { Record("EffectBreak", e); }
    void EffectAdvance(TScriptElement* e, double time);
    void RenderToTarget(TScriptElement* e) { Record("RenderToTarget", e); }
    void AddFilter(TScriptElement* e, int32_t filter, double p1, double p2, double p3);
    bool ImagePicture(TScriptElement* e, TImagePicture& out);
    uint32_t PictureArgb(TScriptElement* e, int frame, int x, int y);

    // Screen switches are traced with their elements: "PrepareSwitch SCREEN2 SCREEN1",
    // "SwitchNow SCREEN2 events", "SwitchNow - quiet".
    void PrepareSwitch(TScriptElement& screen, const std::vector<TScriptElement*>& more) override;
    void SwitchNow(TScriptElement* screen, const std::vector<TScriptElement*>& more,
                   bool withEvents) override;
    void SetFocusedText(TScriptElement& e) override { Record("SetFocusedText", &e); }
    void ReloadMedia() override { trace.push_back("ReloadMedia"); }
    void EndLoading() override { trace.push_back("EndLoading"); }
    void TimerReset() override { trace.push_back("TimerReset"); }

    void PlaySound(const std::string& id) override { trace.push_back("PlaySound " + id); }
    void PlayMusic(const std::string& id, bool hasPosition, int32_t position) override;
    int32_t MusicPosition(const std::string& id) override;
    void FadeOutAllMusic() override { trace.push_back("FadeOutAllMusic"); }
    void SaveState() override { trace.push_back("SaveState"); }
    void LoadState() override { trace.push_back("LoadState"); }
    void ExitGame() override { trace.push_back("ExitGame"); }
    void Print(const std::string& text) override { trace.push_back("Print " + text); }
    bool OpenWebPage(const std::string& address) override;

    std::map<std::string, std::string> texts;
    std::string includeFolder = ".";
    std::vector<std::string> trace;

    // Scene-wide values the built-ins read.
    bool unicode = false;
    std::string userFolder;
    std::unique_ptr<shim::IniFile> settings;
    TStarTable stars;
    double now = 38017.5;  // 2004-01-31 12:00
    TFormatSettings formats;
    std::map<std::string, TFakePicture> pictures;  // by element Id
    bool tracePixels = false;  // records each pixel read ("PictureArgb OBJ1 0 1 1": frame, x, y)
    std::map<std::string, std::pair<int32_t, int32_t>> positions;  // absolute positions by element Id

private:
    void Record(const char* what, TScriptElement* e);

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
