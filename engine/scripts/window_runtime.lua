-- The window runtime: run once in the window script's main state (chunk name "gScreenInit") after the
-- window Lua API and the built-in window types exist. Every coroutine shares what it defines: the
-- constants of window descriptions and game scripts, the Lua side of building windows from descriptions,
-- the helpers that wait for messages, modal dialogs and splash screens, and the wrappers of the engine
-- functions whose names begin with "_".

-- Text alignment; vertical values are added to horizontal ones.
kHAlignLeft = 0
kHAlignCenter = 1
kHAlignRight = 2
kVAlignTop = 0
kVAlignCenter = 4
kVAlignBottom = 8
kNoWrap = 16

-- Button types.
kPush = 0
kToggle = 1
kRadio = 2

kAllLayers = -1

-- Coordinates relative to the parent's centre and far edge.
kCenter = 80000
kMax = 160000
kDefault = 128

kPushButtonAlignment = kHAlignCenter + kVAlignCenter
kRadioButtonAlignment = kHAlignLeft + kVAlignCenter
kToggleButtonAlignment = kHAlignCenter + kVAlignCenter

-- Message types.
kGeneric = 0
kCloseWindow = kGeneric + 1
kDefaultAction = kCloseWindow + 1
kButtonPress = kDefaultAction + 1
kPressAnyKey = kButtonPress + 1
kQuitNow = kPressAnyKey + 1
kModalClosed = kQuitNow + 1
kTextEditChanged = kModalClosed + 1
kCommandOnly = kTextEditChanged + 1
kSliderValChanged = kCommandOnly + 1
kSliderMouseUp = kSliderValChanged + 1
kSliderPageUp = kSliderMouseUp + 1
kSliderPageDown = kSliderPageUp + 1
kUserMessageBase = 1000

-- Game-state keys.
kCmdLine = "cmdline"
kLevel = "level"
kSubLevel = "sublevel"
kPause = "pause"
kMute = "mute"
kBreakNow = "breaknow"
kScore = "score"
kGameMode = "gamemode"
kGameOver = "gameover"
kRestartButton = "restartbutton"
kSystemMode = "systemmode"

-- Setting names.
kCheatMode = "cheatmode"
kComputerId = "computerid"
kInstallKey = "installkey"
kGameName = "gamename"
kGameVersion = "version"
kEncryptionKey = "encryptionkey"
kHiscoreLocalOnly = "hiscorelocal"
kHiscoreAnonymous = "hiscoreanon"

-- State.
gDeferredCommand = nil
gReturnValue = nil
idtable = {}
gParent = {}
gCurrentDefaultStyle = {}
gCurID = 100
gBeginGroup = 0
gClosedWindows = {}
gCommandQueue = {}
gMessageQueue = {}
gDialogTable = {}
-- Raised while "Pause" waits: a command arriving then is queued rather than run inside the pause (the
-- host reads it when the script starts to wait).
gPauseDepth = 0

local pendingUnloads = {}

function Color( r, g, b, a )
    return { r / 255, g / 255, b / 255, ( a or 255 ) / 255 }
end

function FColor( r, g, b, a )
    return { r, g, b, a or 1 }
end

-- A stack of the script's own, apart from the engine's parent stack.
function Push( w )
    table.insert( gParent, 1, w )
end

function Pop()
    table.remove( gParent, 1 )
end

-- Builds one described window: the engine makes it the current window, its children attach to it, and
-- the engine's parent stack is popped again afterwards. A description the engine makes no window of (an
-- unknown type) is left out whole, children included, as if it were not there.
function DoWindow( t )
    t.beginGroup = gBeginGroup
    gBeginGroup = 0
    if GenericCreate( t ) then
        MakeDialog( t )
        PopWindow()
    end
end

-- Runs the builders of a description (its array part) on the current window. Styles set inside last
-- until the description ends.
function MakeDialog( t )
    local style = gCurrentDefaultStyle
    if t.name and t.name ~= "" then
        SetWindowName( t.name )
    end
    for _, builder in ipairs( t ) do
        if type( builder ) == "function" then
            builder()
        end
    end
    typename = t.typename
    SetDefaultStyle( style )
    if typename then
        PostCreate( t, typename )
    end
end

-- Called by every type constructor with its type name and the description.
function Creating( name, t )
end

function SetBeginGroup()
    gBeginGroup = 1
end

-- The next described window starts a new group.
function BeginGroup()
    return function() SetBeginGroup() end
end

-- t[key]; when t lacks it, the current default style's, following "parent" links.
function GetTag( t, key, nested )
    if t[key] ~= nil then
        return t[key]
    end
    if nested == nil then
        return GetTag( gCurrentDefaultStyle, key, true )
    end
    if t.parent ~= nil then
        return GetTag( t.parent, key, true )
    end
    return nil
end

function SetDefaultStyle( s )
    gCurrentDefaultStyle = s
end

function SetStyle( s )
    return function() SetDefaultStyle( s ) end
end

-- The style inherits what it lacks from the style in force when it is applied.
function AppendStyle( s )
    return function()
        s.parent = gCurrentDefaultStyle
        SetDefaultStyle( s )
    end
end

function SetFocus( name )
    RealSetFocus( name )
end

function SetDefault( x )
    return function() end
end

-- n positions splitting the extent into n + 1 equal parts.
local function Distribute( n, extent )
    local divisor = n + 1
    local positions = {}
    for i = 1, n do
        positions[i] = i / divisor * extent
    end
    return positions, divisor
end

-- Positions across the current window's width (also left in the globals "d" and "divisor").
function DistributeX( n )
    d, divisor = Distribute( n, gDialogWidth )
    return d
end

function DistributeY( n )
    return ( Distribute( n, gDialogHeight ) )
end

-- Waits until the modal with this id has closed. Other modals closing meanwhile are remembered, so a
-- later wait for one of them ends at once.
function WaitForCloseMessage( id )
    while true do
        local m = WaitForMessage()
        if m ~= nil then
            gLastMessage = m
            if m.type == kModalClosed then
                if m.name == id then
                    return
                end
                gClosedWindows[m.name] = true
            end
        end
        if gClosedWindows[id] then
            gClosedWindows[id] = nil
            return
        end
    end
end

local function Pack( ... )
    return { n = select( "#", ... ), ... }
end

-- Calls f inside a coroutine of its own: true and f's first result, or false and the error. Whatever f
-- waits for passes through to the script's coroutine and back, so f may wait (on a fiber the wait goes
-- straight through; on a plain coroutine it comes back here and is passed on).
local function RunProtected( f )
    local co = coroutine.create( f )
    local results = Pack( coroutine.resume( co ) )
    while results[1] and coroutine.status( co ) == "suspended" do
        results = Pack( coroutine.resume( co, coroutine.yield( unpack( results, 2, results.n ) ) ) )
    end
    return results[1], results[2]
end

-- Runs a command handed to the script. An error ends the command only: it is logged, and the message
-- loop that ran the command goes on waiting.
local function RunCommand( command )
    local ok, result = RunProtected( command )
    if ok then
        return result
    end
    _ALERT( result )
    return nil
end

-- Builds the dialog of the file inside the modal with this id. A file that fails takes the modal down
-- with what it built, so the screen under it works again; the error goes on to the caller.
local function BuildDialog( file, id )
    local ok, message = RunProtected( function() ReadFile( file ) end )
    if not ok then
        PopModal( id )
        error( message, 0 )
    end
end

-- Shows the dialog of the file as a modal and waits for it to close; its "ModalReturn" value.
function DoModal( file )
    local id = PushModal( file )
    BuildDialog( file, id )
    DoFitToChildren()
    WaitForCloseMessage( id )
    local value = gReturnValue
    gReturnValue = nil
    return value
end

function DoMainWindow( file )
    local id = PushModal( file )
    local depth = GetWindowDepth()
    BuildDialog( file, id )
    DoFitToChildren()
    repeat
        gLastMessage = WaitForMessage()
    until GetWindowDepth() < depth
end

function ModalReturn( v )
    gReturnValue = v
end

-- Movies run outside the coroutine: the host runs gDeferredCommand after the yield and hands its result
-- back as the result of Yield.
function StartMovie( movie, translate, allowInput )
    DebugOut( "StartMovie: Movie:" .. tostring( movie ) .. " Translate:" .. tostring( translate ) ..
              "  AllowInput:" .. tostring( allowInput ) )
    gDeferredCommand = function() return _StartMovie( movie, translate, allowInput ) end
    local r = Yield()
    DebugOut( "StartMovie xResult = " .. tostring( r ) )
    return r
end

function IsMoviePlaying()
    gDeferredCommand = function() return _IsMoviePlaying() end
    return Yield()
end

-- Plays a splash movie, or shows the image for duration milliseconds; a close, a key (unless the style
-- disables that) or the modal closing ends it early.
function DisplaySplash( movie, image, duration )
    DebugOut( "DisplaySplash " .. tostring( movie ) )
    local id = PushModal( "DisplaySplash" )
    local translate = GetTag( {}, "translate" ) or false
    local allowInput = GetTag( {}, "allowInput" ) or false
    local disableAbort = GetTag( {}, "disableAbort" ) or false

    DebugOut( "DisplaySplash:StartMovie " .. tostring( movie ) )
    inMovie = StartMovie( movie, translate, allowInput )
    local finish = GetTimer() + ( duration or 0 )

    if not inMovie then
        local overlay = GetTag( {}, "splashoverlay" ) or Group( {} )
        if image == nil then
            return
        end
        MakeDialog( { Bitmap( { name = "splashimage", image = image, autoscale = true, overlay } ) } )
        UpdateWindow()
        Pause( 50 )
        UpdateWindow()
        Pause( 50 )
    end

    if inMovie or ImageLoaded( "splashimage" ) == true then
        while true do
            local m = WaitForMessage( 1 )
            if not inMovie and finish < GetTimer() then
                DebugOut( "timeout!" )
                break
            end
            if m ~= nil then
                if m.type == kCloseWindow then
                    DebugOut( "message == kCloseWindow" )
                    break
                end
                if m.type == kModalClosed then
                    if m.name == id then
                        DebugOut( "message == kModalClosed" )
                        break
                    end
                    gClosedWindows[m.name] = true
                end
                if not disableAbort and m.type == kPressAnyKey then
                    break
                end
            end
            if inMovie and not IsMoviePlaying() then
                DebugOut( "IsMoviePlaying() == false" )
                break
            end
        end
    end

    if inMovie then
        DebugOut( "Stopping Movie" )
        StopMovie()
    end
    DebugOut( "DisplaySplash Popmodal" )
    PopModal( id )
    DebugOut( "DisplaySplash done" )
end

-- Drops every message and command waiting for the script.
function FlushMessages()
    repeat
        local m = HandleGetMessage( 1 )
    until m == nil
    gCommandQueue = {}
    gMessageQueue = {}
end

-- The next message: the newest queued one, else the next one delivered (nil after the timeout, in
-- milliseconds; without one the wait has no limit). Commands delivered or queued meanwhile run here,
-- inside the coroutine; a command that fails is logged and the wait goes on.
function WaitForMessage( timeout, skipQueue )
    while true do
        if not skipQueue and #gMessageQueue > 0 then
            message = table.remove( gMessageQueue )
            return message
        end
        local m, c
        if timeout ~= nil then
            m, c = HandleGetMessage( timeout )
        else
            m, c = HandleGetMessage()
        end
        if c ~= nil then
            gYieldResult = RunCommand( c )
        elseif #gCommandQueue > 0 then
            local command = table.remove( gCommandQueue )
            gYieldResult = RunCommand( command )
            if m ~= nil then
                table.insert( gMessageQueue, m )
            end
        else
            return m
        end
    end
end

function Yield( ... )
    return coroutine.yield( ... )
end

-- Runs a script file through the engine's files. Loaded and called apart (not dofile), so the file may
-- wait at its top level on any kind of coroutine.
function ReadFile( file )
    local chunk, message = loadfile( file )
    if not chunk then
        error( message, 0 )
    end
    return chunk()
end

function CloseWindow( v )
    PostMessage( CreateCloseMessage() )
    if v ~= nil then
        ModalReturn( v )
    end
end

function CustomCreator( x )
end

function GetString( label, a1, a2, a3, a4, a5 )
    local function text( a )
        if a == nil or a == false then
            return ""
        end
        return tostring( a )
    end
    return _GetString( label, text( a1 ), text( a2 ), text( a3 ), text( a4 ), text( a5 ) )
end

function SetBitmap( name, image, scale )
    _SetBitmap( name, image, scale or 1 )
end

function PopModal( name )
    DoPopModal( name )
end

-- Replaces the top modal's contents with the dialog of the file.
function SwapToModal( file )
    ClearModalChildren()
    ReadFile( file )
    DoFitToChildren()
end

-- Shows the dialog file t[1] as a modal with t as gDialogTable and waits for it to close; its
-- "ModalReturn" value.
function DisplayDialog( t )
    local file = t[1]
    if file == nil or file == "" then
        DebugOut( "DisplayDialog called with empty script; aborting" )
        return
    end
    local id = PushModal( file )
    gDialogTable = t
    BuildDialog( file, id )
    WaitForCloseMessage( id )
    local value = gReturnValue
    gReturnValue = nil
    return value
end

function SelectLayer( n )
    return function() DoSelectLayer( n ) end
end

-- The elements of t become children of the current window, without a window of their own.
function Group( t )
    return function() MakeDialog( t ) end
end

function FitToChildren()
    return function() DoFitToChildren() end
end

-- Waits ms milliseconds. With anyKey a key or click ends the wait early; every other message arriving
-- meanwhile stays queued for the next WaitForMessage.
function Pause( ms, anyKey )
    local finish = GetTimer() + ms
    gPauseDepth = gPauseDepth + 1
    while GetTimer() < finish do
        local m = WaitForMessage( finish - GetTimer(), true )
        if m ~= nil then
            if anyKey and m.type == kPressAnyKey then
                break
            end
            table.insert( gMessageQueue, m )
        end
    end
    gPauseDepth = gPauseDepth - 1
end

function SetState( key, value )
    if value == true then
        value = 1
    elseif value == false then
        value = 0
    end
    _SetState( tostring( key ), tostring( value ) )
end

function RegisterHotkey( key, button )
    if key ~= nil and button ~= nil then
        _RegisterHotkey( key, button )
    end
end

-- A closure calling f with these arguments. Each closure keeps its own (nils included), so closures
-- made before any of them runs still call with their own; "args" is kept for scripts that read it.
function GetClosure( f, ... )
    local a = { n = select( "#", ... ), ... }
    args = a
    return function() return f( unpack( a, 1, a.n ) ) end
end

function Load( file, group )
    _Load( file, group or "" )
end

function Unload( file, group )
    _Unload( file, group or "" )
end

-- Unloads later, at the next Flush.
function DelayedUnload( file, group )
    table.insert( pendingUnloads, { file, group } )
end

function Flush()
    local list = pendingUnloads
    pendingUnloads = {}
    for _, entry in ipairs( list ) do
        Unload( entry[1], entry[2] )
    end
end
