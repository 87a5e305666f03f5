// SPDX-License-Identifier: MIT
// Writes scene files (".zpv") and stores (".zps") from a readable description, through the player's own
// class table: a property is found by its published name and written by its kind in published order, and
// the properties a description leaves out take the values a new element of the class has.
//
// The description is XML:
//
//   <scene codepage="CP1251">            strings are converted from UTF-8 to the code page ("UTF-8": kept)
//     <TZPDB Id="Demo" FileRS="save.dat">   an element: its class, its properties as attributes
//       <exInit>A := 1;</exInit>           or as child elements (long texts such as scripts)
//       <var name="SCORE" type="I">0</var>  a variable: type I, E, S, O or W
//       <TZPScreen Id="Main" ImBack="back.jpg">   children nest
//         <TZPImage Id="Ball" X="10" Y="20" PosHor="phCenter"/>
//       </TZPScreen>
//     </TZPDB>
//     <store>
//       <entry name="SOUNDS\click.ogg" file="media/click.ogg"/>   one file under a name
//       <folder path="media"/>                every file below the folder, named by its relative path
//     </store>
//   </scene>
//
// Values: integers in decimal or hexadecimal after "$" or "0x"; booleans true/false (or 1/0); enumerations
// by value name or ordinal; "@Name" in an integer property or an O variable is the key of the element whose
// Id is Name. Elements without a Key get the next free one in document order, and a document without a
// CurKey the highest key given out. Two attributes are the writer's own: values="N" writes only the first N
// property values, withvars="yes" flags the record as carrying variables even when it has none.
//
// Variables (<var>) in a record do not last: the player empties an element's variables when it initialises
// the element, before its exInit runs (and again at InitPr), so a loop, timer or test that reads them finds
// 0, silently (with the scene's SaveErr on, "zephrine.err" gets a "Not var" line). Give starting values in
// exInit. Only a scene whose document record carries variables (a scene saved with its state: the document
// has <var> or withvars) starts from the recorded variables, and it runs exProgStart instead of exInit.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zp {
class TZPElement;
}

namespace zp::tools {

struct TVarDesc {
    std::string Name;
    char Type = 'I';
    std::string Value;
};

struct TElementDesc {
    std::string ClassName;
    std::vector<std::pair<std::string, std::string>> Props;  // name, value text
    std::vector<TVarDesc> Vars;
    bool WithVars = false;
    int ValueCount = -1;  // -1: every property
    std::vector<TElementDesc> Children;
};

struct TStoreEntryDesc {
    std::string Name;
    std::string File;  // path of the file whose bytes the entry holds
};

struct TSceneDesc {
    TElementDesc Root;
    bool HasStore = false;
    std::vector<TStoreEntryDesc> Store;
};

// Reads a description; file paths of the store are taken relative to `baseFolder`. False with a message
// when the description is not understood.
bool ParseSceneDescription(const std::string& xml, const std::string& baseFolder, TSceneDesc& out,
                           std::string& error);

// The scene file of a description. False with a message for unknown classes or properties and values that
// do not suit their property.
bool EncodeScene(const TSceneDesc& scene, std::string& out, std::string& error);

// A store holding the entries in the order given; names are upper-cased and take "\" between folders.
std::string EncodeStore(const std::vector<std::pair<std::string, std::string>>& entries);
// The store of a description, its files read from disk. False with a message when a file cannot be read.
bool EncodeStoreFiles(const std::vector<TStoreEntryDesc>& entries, std::string& out, std::string& error);

// The scene file of a live element tree, its values read through the class table: what the player holds
// after reading a file, written back.
std::string EncodeTree(zp::TZPElement& root);

}  // namespace zp::tools
