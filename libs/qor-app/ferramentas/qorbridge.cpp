// qorbridge: the one executable, every role chosen by its command line.
#include "qor-app/entrada/programa.hpp"

int main(int argc, char** argv) { return qor::app::executar(argc, argv); }
