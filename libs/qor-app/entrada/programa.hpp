#pragma once
// The entry of the one executable: opens the role's log, logs the start and
// dispatches on the command line. The first option of the table present
// anywhere among the arguments decides; others are ignored.
namespace qor::app {

// Takes the process's own argument vector (it may overwrite a password in
// it); gives the exit code.
int executar(int argc, char** argv);

}  // namespace qor::app
