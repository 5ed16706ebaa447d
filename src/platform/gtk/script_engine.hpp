#pragma once
// How the web process runs the page's script. The program's pages are small forms and lists whose
// script does little work once drawn: the engine's interpreter runs it fast enough, while its
// compilers (and the compiled code they keep) cost the web process several megabytes from the
// first screen on. So the compilers stay off unless JSC_useJIT (the engine's own variable, read
// by every web process) is already set, for example to "true" to compare.

namespace tolvarium::gtk {

inline constexpr const char* kScriptCompilerVariable = "JSC_useJIT";

// Sets the variable to "false" for the web processes started from now on, when it is unset.
// Changes the environment: call it before any other thread runs.
void choose_script_engine_for_web_processes();

}  // namespace tolvarium::gtk
