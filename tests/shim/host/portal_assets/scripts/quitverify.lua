-- Run by the game when it is asked to close (its host window went): quit at once.
PostMessage( CreateNamedMessage( kQuitNow, "quit" ) )
