#include "qor-host/sessao/ambiente_da_sessao.hpp"

#include "qor-base/log.hpp"
#include "qor-host/resolucao/x11/exibicao_x11.hpp"
#include "qor-session/x11/area_x11.hpp"

namespace qor::host {

namespace {

// The viewer's Ctrl+C files as this build keeps them: their progress reaches
// the registry; the announcement on this machine's clipboard waits for the
// session's file clipboard.
class ClipboardDeArquivosDoRegistro final : public LadoDoClipboardDeArquivos {
 public:
  explicit ClipboardDeArquivosDoRegistro(RegistroDeConteudos registro) : registro_(std::move(registro)) {}
  void anunciar_arquivos_do_viewer(std::uint64_t grupo, std::vector<control::ArquivoOfertado> arquivos) override {
    QOR_LOG_INFO("qor_host::sessao", "arquivos copiados no viewer ficam fora da área de transferência desta máquina",
                 log::campo("grupo", grupo), log::campo("n", arquivos.size()));
  }
  void relatar(const Relato& relato) override { registro_.aplicar(relato); }

 private:
  RegistroDeConteudos registro_;
};

}  // namespace

AmbienteDaSessao::AmbienteDaSessao()
    : iniciar_captura([](const boost::asio::any_io_executor& ex, std::unique_ptr<video::Codificador> codificador,
                         std::uint32_t fps, std::uint32_t kbps, Remetente<proto::GeometriaDaTela> geometrias,
                         Remetente<std::vector<std::uint8_t>> nitidez, std::optional<std::filesystem::path> gravar) {
        return host::iniciar_captura(ex, std::move(codificador), fps, kbps, std::move(geometrias), std::move(nitidez),
                                     std::move(gravar));
      }),
      clipboard_local([]() -> std::unique_ptr<session::ClipboardLocal> {
        return std::make_unique<session::ClipboardDaMaquina>(std::make_shared<session::AreaX11>());
      }),
      abrir_exibicao([] { return host::abrir_exibicao(); }),
      clipboard_de_arquivos([](Remetente<PedidoDeArquivoVirtual>, RegistroDeConteudos registro) {
        return std::unique_ptr<LadoDoClipboardDeArquivos>(
            std::make_unique<ClipboardDeArquivosDoRegistro>(std::move(registro)));
      }),
      iniciar_audio([](const boost::asio::any_io_executor& ex) { return host::iniciar_audio(ex); }) {}

}  // namespace qor::host
