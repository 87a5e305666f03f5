// SPDX-License-Identifier: MIT
// A small portal host for tests: it opens a window, starts the game inside it and talks to it as a portal
// does, with ClientMessage events of the type "_KV_WM_USER" carrying the two words of a message.
//
//   portal_host OUTPUT PROGRAM [ARGS...]
//
// The host's window is 1280 x 1024 at (40, 30) of the screen: larger than the game, and not where a window
// centred on the screen would be. The program is started with its arguments and "-wnd=0x<host window>",
// its standard output going to OUTPUT. The host then
//   1. rebuilds the texts the game sends (8-byte chunks up to a zero byte) until one is complete, which
//      must be GameReady("<data><mode>portaltest</mode></data>");
//   2. finds the game's window inside its own, shown at the host's top left at the game's size (1024 x
//      768, windowed) and staying there, and sends it the events 7 and 9;
//   3. after each, expects GameReady("<data><mode>readN</mode></data>") with the event's number: the
//      game's script read the event as "windowmessage" and answered with it; the game's screen then shows
//      in its window unscaled (its start script's red mark fills the window's bottom-right corner);
//   4. destroys its window, and expects the game to end with status 0.
// It prints what went wrong and ends with 1, or ends with 0.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

static pid_t g_game = 0;

static void Fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fprintf(stderr, "portal_host: FAIL: ");
    vfprintf(stderr, format, args);
    fprintf(stderr, "\n");
    va_end(args);
    if (g_game > 0) kill(g_game, SIGKILL);
    exit(1);
}

static double Now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static void SendEvent(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t type, uint32_t kind) {
    xcb_client_message_event_t event;
    memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    event.data.data32[0] = kind;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, (const char*)&event);
    xcb_flush(connection);
}

// The chunks of the text being rebuilt.
static char g_text[4096];
static size_t g_length = 0;

// Handles one event, if any: chunks of the game's texts, and where the game's window went. True when a
// text became complete (it is then in g_text).
static int PollOnce(xcb_connection_t* connection, xcb_atom_t type, xcb_window_t host, xcb_window_t* game,
                    int* complete) {
    xcb_generic_event_t* event = xcb_poll_for_event(connection);
    if (!event) {
        if (xcb_connection_has_error(connection)) Fail("the display went away");
        int status = 0;
        if (waitpid(g_game, &status, WNOHANG) == g_game) {
            g_game = 0;
            Fail("the game ended early (status %d)", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
        usleep(10000);
        return 0;
    }
    const uint8_t kind = event->response_type & 0x7f;
    if (kind == XCB_CLIENT_MESSAGE && complete) {
        const xcb_client_message_event_t* message = (const xcb_client_message_event_t*)event;
        if (message->type == type && message->format == 32) {
            for (int i = 0; i < 8; ++i) {
                const char c = (char)(message->data.data32[i / 4] >> (8 * (i % 4)));
                if (c == 0) {
                    g_text[g_length] = 0;
                    g_length = 0;
                    *complete = 1;
                    break;
                }
                if (g_length + 1 < sizeof g_text) g_text[g_length++] = c;
            }
        }
    } else if (kind == XCB_REPARENT_NOTIFY) {
        const xcb_reparent_notify_event_t* reparent = (const xcb_reparent_notify_event_t*)event;
        if (reparent->parent == host) *game = reparent->window;
    }
    free(event);
    return complete && *complete;
}

// The game's window, shown, lies at the host's top left at 1024 x 768, and is still there a second later
// (after the game has set its display mode and drawn).
static void ExpectAtTopLeft(xcb_connection_t* connection, xcb_window_t host, xcb_window_t game, double deadline) {
    int viewable = 0;
    while (!viewable && Now() < deadline) {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, game), NULL);
        viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        if (!viewable) PollOnce(connection, 0, host, &game, NULL);
    }
    if (!viewable) Fail("the game's window was never shown");
    for (int look = 0; look < 2; ++look) {
        if (look) {
            const double until = Now() + 1.0;
            while (Now() < until) PollOnce(connection, 0, host, &game, NULL);
        }
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, game), NULL);
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, game), NULL);
        if (!geometry || !tree) Fail("the game's window went away");
        if (tree->parent != host) Fail("the game's window left the host's");
        if (geometry->x != 0 || geometry->y != 0 || geometry->width != 1024 || geometry->height != 768)
            Fail("the game's window is %ux%u at %d,%d in the host's", geometry->width, geometry->height, geometry->x,
                 geometry->y);
        free(geometry);
        free(tree);
    }
    printf("portal_host: the game's window is 1024x768 at the host's top left\n");
}

// The pixel at (x, y) of the window as 0xRRGGBB (a 24-bit screen), or -1.
static long PixelAt(xcb_connection_t* connection, xcb_window_t window, int x, int y) {
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, (int16_t)x, (int16_t)y, 1, 1, ~0u),
        NULL);
    long pixel = -1;
    if (image && xcb_get_image_data_length(image) >= 3) {
        const uint8_t* data = xcb_get_image_data(image);
        pixel = ((long)data[2] << 16) | ((long)data[1] << 8) | data[0];
    }
    free(image);
    return pixel;
}

// The game shows its screen unscaled in its window: the red mark of its start script fills the last 64 x
// 64 pixels of its 1024 x 768, and ends there.
static void ExpectTheMarkInTheCorner(xcb_connection_t* connection, xcb_window_t host, xcb_window_t game,
                                     double deadline) {
    long inside = -1, beside = -1;
    while (Now() < deadline) {
        inside = PixelAt(connection, game, 1023, 767);
        beside = PixelAt(connection, game, 955, 767);
        if (inside == 0xFF0000 && PixelAt(connection, game, 961, 705) == 0xFF0000 && beside != 0xFF0000) break;
        PollOnce(connection, 0, host, &game, NULL);
    }
    if (inside != 0xFF0000 || beside == 0xFF0000)
        Fail("the game's screen is not shown as it is: %06lx in its corner, %06lx beside the mark", inside, beside);
    printf("portal_host: the game's screen is shown unscaled\n");
}

// Waits for the game's next complete text.
static void NextText(xcb_connection_t* connection, xcb_atom_t type, xcb_window_t host, xcb_window_t* game,
                     double deadline, char* text, size_t size) {
    int complete = 0;
    while (!complete && Now() < deadline) PollOnce(connection, type, host, game, &complete);
    if (!complete) Fail("no complete text from the game");
    snprintf(text, size, "%s", g_text);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: portal_host OUTPUT PROGRAM [ARGS...]\n");
        return 2;
    }
    const char* output = argv[1];
    xcb_connection_t* connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection)) Fail("no X display");
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_window_t host = xcb_generate_id(connection);
    const uint32_t values[] = {screen->black_pixel, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, host, screen->root, 40, 30, 1280, 1024, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    xcb_map_window(connection, host);
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 11, "_KV_WM_USER"), NULL);
    if (!atom) Fail("no message type");
    const xcb_atom_t type = atom->atom;
    free(atom);
    xcb_flush(connection);

    char wnd[32];
    snprintf(wnd, sizeof wnd, "-wnd=0x%x", (unsigned)host);
    char** args = calloc((size_t)argc + 1, sizeof *args);
    for (int i = 2; i < argc; ++i) args[i - 2] = argv[i];
    args[argc - 2] = wnd;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&g_game, args[0], &actions, NULL, args, environ) != 0) Fail("cannot start %s", args[0]);

    // 1. The game's first text, and its window.
    xcb_window_t game = 0;
    const double deadline = Now() + 120;
    char text[4096];
    NextText(connection, type, host, &game, deadline, text, sizeof text);
    if (strcmp(text, "GameReady(\"<data><mode>portaltest</mode></data>\")") != 0) Fail("first text %s", text);
    printf("portal_host: received %s\n", text);
    while (game == 0 && Now() < deadline) PollOnce(connection, type, host, &game, NULL);
    if (game == 0) Fail("the game's window did not come inside the host's");
    ExpectAtTopLeft(connection, host, game, deadline);

    // 2-3. A new game, then a resume: the script answers each event it reads as "windowmessage" with a
    // mode. Each answer makes the Mirvo edition wait for the host (time stands still in the game until
    // the host resumes it), so every event sent is one that resumes.
    const uint32_t events[] = {7, 9};
    for (size_t i = 0; i < sizeof events / sizeof events[0]; ++i) {
        SendEvent(connection, game, type, events[i]);
        char expected[128];
        snprintf(expected, sizeof expected, "GameReady(\"<data><mode>read%u</mode></data>\")", (unsigned)events[i]);
        NextText(connection, type, host, &game, deadline, text, sizeof text);
        if (strcmp(text, expected) != 0) Fail("after event %u: %s", (unsigned)events[i], text);
        printf("portal_host: received %s\n", text);
    }

    // The game runs (the host resumed it): its screen shows in its window as it is.
    ExpectTheMarkInTheCorner(connection, host, game, deadline);

    // 4. The host closes: the game's window goes with it, and the game ends as when asked to close.
    xcb_destroy_window(connection, host);
    xcb_flush(connection);
    int status = 0;
    const double end = Now() + 60;
    pid_t ended = 0;
    while ((ended = waitpid(g_game, &status, WNOHANG)) == 0 && Now() < end) usleep(50000);
    if (ended != g_game) Fail("the game did not end after its host closed");
    g_game = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail("the game ended with %d", WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));
    printf("portal_host: the game ended with 0\n");
    xcb_disconnect(connection);
    free(args);
    return 0;
}
