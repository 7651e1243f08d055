#include "qor-host/sessao/ambiente_da_sessao.hpp"

#include "qor-host/clipboard_ole/iniciar_clipboard_ole.hpp"
#include "qor-host/resolucao/x11/exibicao_x11.hpp"
#include "qor-host/x11/clipboard_ole_x11.hpp"
#include "qor-session/x11/area_x11.hpp"

namespace qor::host {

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
      iniciar_clipboard_ole(host::iniciar_clipboard_ole(apartamento_x11())),
      iniciar_audio([](const boost::asio::any_io_executor& ex) { return host::iniciar_audio(ex); }) {}

}  // namespace qor::host
