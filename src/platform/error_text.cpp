// Failure texts shared by both systems: the reasons a folder operation commonly meets, in
// Portuguese, so a Linux user does not read "Is a directory" in an otherwise Portuguese message.
#include "platform.h"

#include <cerrno>

namespace kestrix::platform {

namespace {

struct Reason {
    int code;
    const char* text;
};

constexpr Reason COMMON_REASONS[] = {
    {EACCES, "Permissão negada"},
    {EPERM, "Operação não permitida"},
    {ENOENT, "Arquivo ou pasta inexistente"},
    {EISDIR, "É uma pasta"},
    {ENOTDIR, "Não é uma pasta"},
    {ENOSPC, "Não há espaço livre no disco"},
    {EROFS, "Sistema de arquivos somente para leitura"},
    {ENAMETOOLONG, "Nome longo demais"},
    {EEXIST, "O arquivo já existe"},
    {EBUSY, "Recurso ocupado"},
    {ETXTBSY, "Arquivo em uso"},
    {EIO, "Erro de entrada e saída"},
    {EMLINK, "Links demais"},
    {ELOOP, "Links simbólicos demais"},
    {ENOTEMPTY, "A pasta não está vazia"},
    {EFBIG, "Arquivo grande demais"},
    {EMFILE, "Arquivos abertos demais"},
    {ENFILE, "Arquivos abertos demais no sistema"},
    {ENOMEM, "Memória insuficiente"},
    {EXDEV, "Os dois caminhos estão em discos diferentes"},
    {EINVAL, "Argumento inválido"},
    {ENOTSUP, "A unidade não guarda esses atributos"},
#ifdef EDQUOT
    {EDQUOT, "Cota de disco excedida"},
#endif
};

} // namespace

std::string error_text(const std::error_code& error) {
    if (auto text = native_error_text(error)) {
        return *std::move(text);
    }
    const std::error_condition condition = error.default_error_condition();
    if (condition.category() == std::generic_category()) {
        for (const Reason& reason : COMMON_REASONS) {
            if (reason.code == condition.value()) {
                return reason.text;
            }
        }
    }
    return error.message();
}

} // namespace kestrix::platform
