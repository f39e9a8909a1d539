#pragma once

namespace folivra {

// `folivra invoke NAME 'JSON'`: runs one back-end command through the dispatcher and
// prints its JSON result (exit 0) or its error message (exit 1). argv holds NAME and JSON.
int run_invoke(int argc, char** argv);

// Starts the application: the main window, or the loopback server with --serve.
int run_app(int argc, char** argv);

}  // namespace folivra
