-- The player choice: one radio button a player (at most ten), the current one pressed. "New player" asks for
-- a name and adds the player, "Delete" removes the chosen one, "Select" makes the chosen one current.
ReadFile( "scripts/styles.lua" )

function UpdatePlayerChoices( current, count, names )
    for i = 0, 9 do
        local name = names[ i + 1 ]
        SetLabel( "button" .. i, name or "" )
        SetWindowVisible( "button" .. i, name ~= nil )
        SetButtonToggleState( "button" .. i, i == current )
    end
    SetWindowVisible( "delete", count > 0 )
end

local buttons = {}
for i = 0, 9 do
    table.insert( buttons, MenuButton( "button" .. i, kCenter, 90 + 52 * i, "", { type = kRadio } ) )
end
table.insert( buttons, MenuButton( "newplayer", 162, 640, "CHOOSE_NEW", {
    command = function()
        DoModal( "scripts/newplayer.lua" )
        SetPlayerChoices()
    end } ) )
table.insert( buttons, MenuButton( "delete", kCenter, 640, "CHOOSE_DELETE", {
    command = function()
        DeleteUser( GetCurrentSelectedUser() )
        SetPlayerChoices()
    end } ) )
table.insert( buttons, MenuButton( "select", 662, 640, "CHOOSE_SELECT",
                                   { close = true, command = function() SetCurrentUser( GetCurrentSelectedUser() ) end } ) )
table.insert( buttons, 1, Bitmap{ name = "backdrop", image = "images/backdrop", x = 0, y = 0 } )
buttons.name = "chooseplayer"
buttons.x, buttons.y, buttons.w, buttons.h = 0, 0, 1024, 768
MakeDialog{ ChoosePlayerWindow( buttons ) }
