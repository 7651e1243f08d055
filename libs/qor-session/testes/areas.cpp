/*
 * Provides the clipboards that shared tests run against, one in memory and one on a private X
 * server. Each test object exposes the clipboard under test as `area` and plays the other program
 * through its copy and paste methods. On X11 that other program is xclip: data goes in and out
 * through files in a temporary folder, and a copy is finished only when our side has noticed the
 * new owner. The factories at the end build a fresh object on each call and report a failed start
 * as text.
 */
#include "qor-session/testes/areas.hpp"

#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "qor-session/clipboard/area_falsa.hpp"
#include "qor-session/x11/area_x11.hpp"
#include "qor-x11/testes/xvfb.hpp"

namespace qor::session::testes {

namespace {

class AreaFalsaDeTeste : public AreaDeTeste {
 public:
  // `area` and `falsa_` point to the same object, so what the other program copies is what the
  // tests read.
  AreaFalsaDeTeste() : falsa_(std::make_shared<AreaFalsa>()) { area = falsa_; }
  std::expected<void, std::string> copiar_texto(const std::string& texto) override {
    falsa_->copiar_texto(texto);
    return {};
  }
  std::expected<void, std::string> copiar_caminhos(const std::vector<std::filesystem::path>& caminhos) override {
    falsa_->copiar_caminhos(caminhos);
    return {};
  }
  std::expected<std::vector<std::filesystem::path>, std::string> caminhos() override {
    auto c = falsa_->estado().caminhos;
    // No file list at all is an error here, unlike a list that is empty.
    if (!c) return std::unexpected("a área não tem arquivos");
    return *c;
  }

 private:
  std::shared_ptr<AreaFalsa> falsa_;
};

}  // namespace

XclipNoXvfb::XclipNoXvfb(x11::teste::Xvfb xvfb) : xvfb_(std::move(xvfb)) {
  std::string modelo = (std::filesystem::temp_directory_path() / "qor-xclip-XXXXXX").string();
  // mkdtemp replaces the six X's in the buffer itself. On failure `pasta_` stays empty, which
  // `iniciar` turns into an error.
  if (::mkdtemp(modelo.data()) != nullptr) pasta_ = modelo;
  x11_ = std::make_shared<AreaX11>(xvfb_.nome());
  area = x11_;
}

XclipNoXvfb::~XclipNoXvfb() {
  // Both pointers must go before the server is stopped: the last one dropped ends the clipboard
  // thread while its display still exists.
  x11_.reset();
  area.reset();
  xvfb_.encerrar();
  std::error_code ec;
  // An empty path means no folder was created. The error code overload keeps a failed removal from
  // throwing out of the destructor.
  if (!pasta_.empty()) std::filesystem::remove_all(pasta_, ec);
}

std::expected<std::unique_ptr<XclipNoXvfb>, std::string> XclipNoXvfb::iniciar() {
  auto xvfb = x11::teste::Xvfb::iniciar_com_tela("1280x720x24");
  if (!xvfb) return std::unexpected(xvfb.error());
  // The constructor is private, so make_unique cannot reach it.
  auto r = std::unique_ptr<XclipNoXvfb>(new XclipNoXvfb(std::move(*xvfb)));
  if (r->pasta_.empty()) return std::unexpected("mkdtemp falhou");
  if (auto ok = r->x11_->disponivel(); !ok) return std::unexpected(ok.error().texto());
  return r;
}

std::expected<void, std::string> XclipNoXvfb::xclip_entrada(const std::string& alvo, const std::string& dados) {
  const auto arquivo = pasta_ / "entrada";
  // The temporary stream closes at the end of this statement, so the data is written out before
  // xclip opens the file.
  std::ofstream(arquivo, std::ios::binary | std::ios::trunc) << dados;
  // Read before xclip starts; read afterwards, it could already include the change and the wait
  // below would run out.
  const auto antes = x11_->sequencia();
  // xclip takes the selection, goes to the background and serves it until
  // another owner comes.
  auto st = xvfb_.executar({"xclip", "-selection", "clipboard", "-t", alvo, "-i", arquivo.string()});
  if (!st) return std::unexpected(st.error());
  if (*st != 0) return std::unexpected("xclip -i saiu com " + std::to_string(*st));
  // Getting the old number back means 20 seconds passed without a change.
  if (x11_->esperar_sequencia_alem(antes, std::chrono::seconds(20)) == antes)
    return std::unexpected("o clipboard não mudou de dono");
  return {};
}

std::expected<std::string, std::string> XclipNoXvfb::xclip_saida(const std::string& alvo) {
  const auto arquivo = pasta_ / "saida";
  // The target and the path are passed as $0 and $1, so the shell does not parse their contents.
  auto st = xvfb_.executar({"sh", "-c", "xclip -selection clipboard -t \"$0\" -o > \"$1\"", alvo, arquivo.string()});
  if (!st) return std::unexpected(st.error());
  if (*st != 0) return std::unexpected("xclip -o saiu com " + std::to_string(*st));
  std::ifstream f(arquivo, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::expected<void, std::string> XclipNoXvfb::copiar_texto(const std::string& texto) {
  return xclip_entrada("UTF8_STRING", texto);
}

std::expected<void, std::string> XclipNoXvfb::copiar_caminhos(const std::vector<std::filesystem::path>& caminhos) {
  std::string lista;
  for (const auto& c : caminhos) lista += uri_de_arquivo(c) + "\r\n";
  return xclip_entrada("text/uri-list", lista);
}

std::expected<std::vector<std::filesystem::path>, std::string> XclipNoXvfb::caminhos() {
  auto lista = xclip_saida("text/uri-list");
  if (!lista) return std::unexpected(lista.error());
  return caminhos_da_lista_de_uris(*lista);
}

std::vector<FabricaDeArea> fabricas_de_area() {
  return {
      {"Falsa", []() -> std::expected<std::unique_ptr<AreaDeTeste>, std::string> {
         return std::make_unique<AreaFalsaDeTeste>();
       }},
      {"X11", []() -> std::expected<std::unique_ptr<AreaDeTeste>, std::string> {
         // Each call starts its own Xvfb, so tests do not share a clipboard.
         auto x = XclipNoXvfb::iniciar();
         if (!x) return std::unexpected(x.error());
         return std::unique_ptr<AreaDeTeste>(std::move(*x));
       }},
  };
}

}  // namespace qor::session::testes
