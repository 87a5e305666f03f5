-- A new player: a name typed into the field. "OK" shows once something is typed; it makes a player of a
-- name not yet in use, the current one, and closes the dialog. A name in use is said so and stays to be
-- changed. "Back" (or Escape), where the player choice has opened the dialog, closes it and makes no
-- player; the first run's dialog, with no player yet to go back to, has none.
ReadFile( "scripts/styles.lua" )

local function AddPlayer()
    local name = GetLabel( "nameedit" )
    if name == "" then
        return
    end
    if IsNameInUse( name ) then
        SetLabel( "nameinuse", GetString( "NEWPLAYER_IN_USE" ) )
        return
    end
    CreateNewUser( name )
    CloseWindow( "ok" )
end

MakeDialog{
    Bitmap{ name = "backdrop", image = "images/backdrop", x = 0, y = 0 },
    Bitmap{ name = "panel", image = "images/panel", x = kCenter, y = kCenter },
    Text{ name = "question", x = kCenter, y = 270, w = 440, h = 40, label = "NEWPLAYER_QUESTION",
          font = kTextFont, flags = kHAlignCenter + kVAlignCenter },
    Bitmap{ name = "namefield", image = "images/field", x = kCenter, y = 330 },
    TextEdit{ name = "nameedit", x = 362, y = 332, w = 300, h = 32, length = 16, font = kTextFont,
              flags = kVAlignCenter, clearinitial = true, label = GetString( "NEWPLAYER_TYPE" ), enablewindow = "okbutton" },
    Text{ name = "nameinuse", x = kCenter, y = 376, w = 440, h = 30, label = "", font = kTextFont,
          flags = kHAlignCenter },
    MenuButton( "okbutton", kCenter, 420, "NEWPLAYER_OK", { default = true, command = AddPlayer } ),
    MenuButton( "back", 742, 660, "BACK", { close = true, cancel = true } ),
}
-- Nothing typed yet: nothing to make a player of.
SetWindowVisible( "okbutton", false )
SetWindowVisible( "back", GetNumUsers() > 0 )
RealSetFocus( "nameedit" )
