-- The player choice: one button a player (at most ten), the current one lit. "New player" asks for a name
-- and adds the player, "Delete" asks first and removes the chosen one, "Select" makes the chosen one
-- current, "Back" leaves everything as it was.
ReadFile( "scripts/styles.lua" )

function UpdatePlayerChoices( current, count, names )
    for i = 0, 9 do
        local name = names[ i + 1 ]
        -- A name is shown as it is: its "<" and backslashes are not markup.
        SetLabel( "button" .. i, ( ( name or "" ):gsub( "[<\\]", "\\%0" ) ) )
        SetWindowVisible( "button" .. i, name ~= nil )
        SetButtonToggleState( "button" .. i, i == current )
    end
    SetWindowVisible( "delete", count > 0 )
end

local function DeleteChosen()
    local question = GetString( "DELETE_QUESTION", GetSelectedPlayerName() )
    if DisplayDialog{ "scripts/confirm.lua", question = "#" .. question, text = "DELETE_TEXT" } == "yes" then
        DeleteUser( GetCurrentSelectedUser() )
        SetPlayerChoices()
    end
end

local buttons = { Bitmap{ name = "backdrop", image = "images/backdrop", x = 0, y = 0 }, Heading( "CHOOSE_TITLE" ) }
for i = 0, 9 do
    table.insert( buttons, MenuButton( "button" .. i, kCenter, 106 + 50 * i, "", { type = kRadio } ) )
end
table.insert( buttons, MenuButton( "newplayer", 82, 660, "CHOOSE_NEW", {
    command = function()
        DoModal( "scripts/newplayer.lua" )
        SetPlayerChoices()
    end } ) )
table.insert( buttons, MenuButton( "delete", 302, 660, "CHOOSE_DELETE", { command = DeleteChosen } ) )
table.insert( buttons, MenuButton( "select", 522, 660, "CHOOSE_SELECT",
                                   { close = true, command = function() SetCurrentUser( GetCurrentSelectedUser() ) end } ) )
table.insert( buttons, MenuButton( "back", 742, 660, "BACK", { close = true, cancel = true } ) )
buttons.name = "chooseplayer"
buttons.x, buttons.y, buttons.w, buttons.h = 0, 0, 1024, 768
MakeDialog{ ChoosePlayerWindow( buttons ) }
