#include "qor-viewer/comando.hpp"

#include <cstdio>
#include <string>

#include "qor-base/log.hpp"
#include "qor-viewer/cli.hpp"
#include "qor-viewer/navegador.hpp"
#include "qor-viewer/servidor_web.hpp"

namespace qor::viewer {
namespace {

void escrever(std::FILE* destino, std::string_view texto) {
  std::fwrite(texto.data(), 1, texto.size(), destino);
  std::fflush(destino);
}

int falhar_na_partida(std::string_view texto) {
  escrever(stderr, std::string(texto) + "\n");
  return 1;
}

// The browser mode: the page does the session; this process only serves it.
int modo_navegador() {
  auto servidor = ServidorWeb::abrir({.parar_com_sinais = true});
  if (!servidor) return falhar_na_partida(servidor.error());
  auto url = servidor->url();
  anunciar_servidor_web(url);
  abrir_navegador(url);
  servidor->servir();
  return 0;
}

}  // namespace

int executar_qor_viewer(std::span<const std::string_view> argumentos) {
  log::instalar_em_funcao(log::Filtro::do_ambiente(), [](std::string_view linha) {
    escrever(stderr, std::string(linha) + "\n");
  });
  auto args = ler_args(argumentos, ambiente_do_processo());
  if (!args) {
    escrever(args.error().na_saida_de_erro ? stderr : stdout, args.error().texto);
    return args.error().codigo;
  }
  // In every mode, so a bad source or a password on the command line shows
  // up even where the password is not used.
  if (auto r = resolver_segredos(*args); !r) return falhar_na_partida(r.error().texto());
  if (args->headless) return falhar_na_partida(ErroDeModo{ErroDeModo::Tipo::HeadlessIndisponivel}.texto());
  return modo_navegador();
}

}  // namespace qor::viewer
