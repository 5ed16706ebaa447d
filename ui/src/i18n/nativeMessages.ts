// The native side's messages are Spanish: other code, stored files and peers rely on those
// texts, so they stay as they are there. The page shows each message it knows in the
// interface's language: this table gives, for each native text as the native sources write it
// ({} where the native side puts a value), the key of its translation, whose {{v1}}, {{v2}}...
// take the values in order (each value itself shown through the table, since native messages
// nest: "Error en {}: {}"). A text the table does not know is shown as it came.
//
// Adding a message is one line here and its text in each language file (group "native"). A test
// scans the native sources and flags a message that is neither here nor known never to reach the
// page, and a line here whose text the native side no longer writes.

import i18n from "./index";

export const NATIVE_MESSAGES: Readonly<Record<string, string>> = {
  "Email o contraseña incorrectos.": "native.wrongCredentials",
  "Este email ya está registrado. Prueba a iniciar sesión.": "native.emailTaken",
  "La contraseña es demasiado débil. Usa al menos 8 caracteres.": "native.passwordTooWeak",
  "Esta cuenta existe pero el email no está verificado. Ve a Supabase → Authentication → Users y confírmala manualmente, o borra el usuario y regístrate de nuevo.": "native.emailNotVerified",
  "Código 2FA incorrecto. Comprueba que el reloj de tu autenticador esté sincronizado y vuelve a intentarlo.": "native.wrongMfaCode",
  "Ya hay un autenticador 2FA pendiente de verificación en tu cuenta. Elimínalo primero desde el panel de 2FA e inténtalo de nuevo.": "native.mfaPending",
  "Demasiados intentos. Espera unos minutos.": "native.tooManyRequests",
  "Demasiados intentos fallidos. Espera {}s antes de intentarlo de nuevo.": "native.unlockBackoff",
  "Tu sesión cloud ha caducado. Inicia sesión de nuevo.": "native.sessionExpired",
  "Sesión caducada — vuelve a iniciar sesión": "native.sessionExpiredShort",
  "No hay sesión guardada": "native.noStoredSession",
  "No hay sesión guardada — vuelve a iniciar sesión": "native.noStoredSessionSignIn",
  "No hay sesión cloud activa": "native.noCloudSession",
  "No estás conectado a una cuenta cloud": "native.notSignedIn",
  "Sin conexión. Comprueba tu internet e inténtalo de nuevo.": "native.offlineRetry",
  "Sin conexión — los datos locales están disponibles": "native.offlineLocal",
  "Sin conexión: {}": "native.offline",
  "Error del servidor: {}": "native.serverError",
  "Error del servidor ({}) en {}. Inténtalo de nuevo.": "native.serverErrorIn",
  "Error en {}: {}": "native.errorIn",
  "Error de base de datos: {}": "native.databaseError",
  "Error de cifrado: {}": "native.cipherError",
  "Contraseña incorrecta": "native.wrongPassword",
  "Contraseña actual incorrecta": "native.wrongCurrentPassword",
  "Contraseña maestra incorrecta": "native.wrongMasterPassword",
  "Contraseña del vault incorrecta.": "native.wrongVaultPassword",
  "El vault está bloqueado": "native.vaultLocked",
  "El resto de la lista ya no está disponible": "native.listRestGone",
  "La lista cambió desde que se leyó": "native.listChanged",
  "Orden de la lista desconocido": "native.unknownListOrder",
  "El vault ya está inicializado": "native.vaultInitialized",
  "Vault no inicializado": "native.vaultNotInitialized",
  "El vault se bloqueó durante el desbloqueo. Vuelve a intentarlo.": "native.lockedWhileUnlocking",
  "Inicio de sesión cancelado: el vault se bloqueó o se cerró la sesión mientras tanto.": "native.signInCancelled",
  "No se pudo obtener la clave de cifrado. Contacta con soporte.": "native.noEncryptionKey",
  "Descifrado fallido — contraseña incorrecta o datos corruptos": "native.decryptFailed",
  "Esta contraseña ya no abre este dispositivo: la contraseña maestra se cambió aquí. Desbloquea con la nueva contraseña maestra": "native.staleLocalPassword",
  "El cambio de contraseña maestra no se pudo completar en la cuenta: {}": "native.keyChangeAccountFailed",
  "No se pudo sincronizar antes del cambio: {}. La contraseña maestra no ha cambiado.": "native.syncBeforeChangeFailed",
  "Vault re-cifrado, pero error al actualizar contraseña en Supabase: {}": "native.reencryptedAccountFailed",
  "Falta cloud_enc_salt — vuelve a iniciar sesión": "native.missingSalt",
  "Vault sin salt — corrupto": "native.vaultWithoutSalt",
  "Tiempo de espera agotado. Por favor, inténtalo de nuevo.": "native.oauthTimedOut",
  "No se recibió el código de autorización": "native.oauthNoCode",
  "Estado OAuth inválido": "native.oauthBadState",
  "No hay sesión OAuth pendiente. Por favor, vuelve a iniciar sesión.": "native.oauthNothingPending",
  "Confirma la cuenta con la que has iniciado sesión antes de abrir el vault.": "native.oauthConfirmAccount",
  "Proveedor de inicio de sesión no admitido.": "native.oauthBadProvider",
  "No se pudo reservar un puerto para OAuth: {}": "native.oauthNoPort",
  "La respuesta OAuth de Supabase no contiene los datos necesarios.": "native.oauthIncomplete",
  "Inicio de sesión con el navegador cancelado.": "native.oauthCancelled",
  "El nuevo email es igual al actual": "native.sameEmail",
  "Email inválido": "native.invalidEmail",
  "Escribe el código que recibiste en el nuevo email": "native.typeEmailCode",
  "El cambio aún no está confirmado: confirma también el mensaje enviado a tu email actual y vuelve a pulsar Confirmar.": "native.emailChangeUnconfirmed",
  "El cambio aún no está confirmado: escribe también el código enviado al nuevo email y vuelve a pulsar Confirmar.": "native.emailChangeNewUnconfirmed",
  "No hay ningún cambio de email pendiente. Solicítalo de nuevo.": "native.noEmailChange",
  "No hay códigos de recuperación configurados en este dispositivo": "native.noLocalRecoveryCodes",
  "Código de recuperación incorrecto": "native.wrongRecoveryCode",
  "Falta el email": "native.missingEmail",
  "La contraseña maestra se cambió en otro dispositivo: desbloquea con la nueva contraseña maestra": "native.keyChangedElsewhere",
  "El cambio de contraseña maestra no ha terminado: desbloquea con la nueva contraseña maestra para completarlo": "native.keyChangeUnfinished",
  "La contraseña maestra se cambió en otro dispositivo: inicia sesión con la nueva contraseña maestra": "native.signInWithNewPassword",
  "La clave del vault cambió antes de sincronizar: no se ha escrito nada": "native.keyReplacedMeanwhile",
  "La cuenta abierta cambió durante la sincronización": "native.accountChangedDuringSync",
  "La sincronización superó su tiempo límite": "native.syncTimedOut",
  "1 entrada no se pudo sincronizar": "native.oneEntryNotSynced",
  "{} entradas no se pudieron sincronizar": "native.entriesNotSynced",
  "No se pudieron obtener entradas cloud (HTTP {})": "native.cloudListFailed",
  "No se pudo guardar la clave de la cuenta": "native.keyCheckNotSaved",
  "No se pudo guardar la clave de la cuenta (HTTP {})": "native.keyCheckNotSavedHttp",
  "No se pudo leer la clave de la cuenta (HTTP {})": "native.keyCheckNotReadHttp",
  "Respuesta ilegible al leer la clave de la cuenta": "native.keyCheckUnreadable",
  "No se pudo sellar la clave anterior": "native.oldKeyNotSealed",
  "La contraseña maestra se cambió en otro dispositivo: desbloquea con la contraseña maestra actual antes de confirmar el email": "native.keyChangedBeforeEmailConfirm",
  "Respuesta ilegible al guardar la clave de la cuenta": "native.keyCheckSaveUnreadable",
  "La contraseña maestra se acaba de cambiar en otro dispositivo: no se ha cambiado nada. Desbloquea con la nueva contraseña maestra": "native.keyJustChangedElsewhere",
  "No se pudo publicar la nueva clave en la cuenta: {}. La contraseña maestra no ha cambiado.": "native.newKeyNotPublished",
  "Configura un directorio de backup antes de continuar": "native.noBackupFolder",
  "Error al guardar backup: {}": "native.backupSaveFailed",
  "Contraseña de backup incorrecta o backup corrupto": "native.wrongBackupPassword",
  "Formato de backup inválido": "native.badBackupFormat",
  "Backup con JSON inválido: {}": "native.backupBadJson",
  "Importación fallida, no se ha añadido ninguna entrada: {}": "native.importFailed",
  "Formato Bitwarden no reconocido (falta 'items')": "native.bitwardenFormat",
  "JSON inválido: {}": "native.invalidJson",
  "Lista de entradas inválida: {}": "native.invalidEntryList",
  "No se puede exportar: hay entradas que no se pueden descifrar": "native.exportUndecryptable",
  "Entrada no encontrada": "native.entryNotFound",
  "Esta entrada no tiene TOTP configurado": "native.noTotp",
  "Secreto TOTP inválido (demasiado corto)": "native.totpTooShort",
  "Secreto TOTP inválido (no es base32)": "native.totpNotBase32",
  "El reloj del sistema marca una hora anterior a 1970": "native.clockBefore1970",
  "El ajuste {} es confidencial y no se puede leer": "native.settingSecret",
  "El ajuste {} está protegido y no se puede modificar": "native.settingProtected",
  "La longitud de la contraseña no puede superar 4096 caracteres": "native.passwordTooLong",
  "No se pudieron comprobar {} de {} contraseñas: {}": "native.pwnedPartial",
  "El servicio de contraseñas filtradas no respondió ({})": "native.pwnedNoAnswer",
  "Las tarjetas y las identidades no se pueden mover a un equipo: sus datos quedarían a la vista de todos los miembros": "native.teamMoveKind",
  "El vault cambió mientras se enviaba la entrada; la entrada local sigue en su sitio": "native.teamMoveVaultChanged",
  "Esta dirección ya aceptó la invitación y es miembro del equipo": "native.alreadyMember",
  "La invitación guardada no tiene token": "native.invitationWithoutToken",
  "No se pudo abandonar la categoría: no eres miembro o eres su propietario": "native.cannotLeave",
  "No se pudo actualizar la entrada: no existe o no tienes permiso": "native.cannotUpdateEntry",
  "No se pudo eliminar la entrada: no existe o no tienes permiso": "native.cannotDeleteEntry",
  "No se pudo eliminar al miembro: no existe o no tienes permiso": "native.cannotRemoveMember",
  "No se pudo eliminar la categoría: no existe o no tienes permiso": "native.cannotDeleteCategory",
  "No se pudo renombrar la categoría: no existe o no tienes permiso": "native.cannotRenameCategory",
  "No se pudo revocar la invitación: no existe o no tienes permiso": "native.cannotRevokeInvitation",
  "No se pudo obtener user_id": "native.noUserId",
  "Sin respuesta al crear categoría": "native.noAnswerCreateCategory",
  "Sin respuesta al invitar": "native.noAnswerInvite",
  "No se pudo borrar el send: no existe o ya fue borrado": "native.cannotDeleteSend",
  "La duración del send es demasiado larga": "native.sendTooLong",
  "Sin respuesta al crear send": "native.noAnswerCreateSend",
  "Avatar demasiado grande ({} KB, máximo 1024 KB)": "native.avatarTooLarge",
  "El tipo de archivo no es una imagen": "native.notAnImage",
  "Subida de avatar falló: {}": "native.avatarUploadFailed",
  "Tu perfil no existe en el servidor: el cambio no se guardó": "native.noProfile",
  "No hay ninguna cuenta de Discord vinculada": "native.noDiscordLink",
  "Este escritorio no permite ocultar la ventana en las capturas de pantalla.": "native.noContentProtection",
  "No se pudo consultar si hay actualizaciones": "native.updateCheckFailed",
  "La actualización no está disponible para este sistema": "native.updateNotForSystem",
  "La actualización ya no está disponible": "native.updateGone",
  "La descarga de la actualización se interrumpió": "native.updateInterrupted",
  "La actualización no está firmada": "native.updateUnsigned",
  "La actualización está firmada con otra clave": "native.updateOtherKey",
  "La entrada está cifrada con otra clave: no se puede modificar": "native.entrySealedOtherKey",
  "La firma de la actualización no es válida": "native.updateBadSignature",
  "La firma no corresponde al paquete descargado: la actualización no se instala": "native.updateSignatureMismatch",
  "La clave pública de las actualizaciones no es válida": "native.updateBadPublicKey",
  "El paquete de actualización está dañado": "native.updateDamaged",
  "El paquete de actualización contiene rutas no permitidas": "native.updateBadPaths",
  "El paquete de actualización es demasiado grande: no se descarga": "native.updateTooLarge",
  "El paquete de actualización no contiene el programa": "native.updateNoProgram",
  "El paquete de actualización no indica su versión": "native.updateNoVersion",
  "El paquete de actualización no es la versión anunciada: no se instala": "native.updateWrongVersion",
  "El paquete de actualización no es más reciente que la versión instalada: no se instala": "native.updateNotNewer",
  "No se pudo escribir la actualización en el disco": "native.updateWriteFailed",
  "No se pudo instalar la actualización": "native.updateInstallFailed",
  "Tolvarium se instaló con el gestor de paquetes del sistema: las actualizaciones llegan a través de él": "native.updateByPackageManager",
  "Error al descargar entrada {}: {}": "native.downloadEntryFailed",
  "Error al insertar entrada cloud {}: {}": "native.insertCloudEntryFailed",
  "Insert falló (HTTP {})": "native.insertFailed",
  "Update falló (HTTP {})": "native.updateFailed",
  "Soft-delete falló (HTTP {})": "native.softDeleteFailed",
  "Update falló (respuesta ilegible)": "native.updateUnreadable",
  "Soft-delete falló (respuesta ilegible)": "native.softDeleteUnreadable",
  "No se recibió cloud_id tras insert": "native.noCloudId",
  "Error decodificando respuesta de registro: {}": "native.registrationUnreadable",
  "Lista de factores 2FA ilegible": "native.factorsUnreadable",
  "MFA challenge sin ID": "native.challengeWithoutId",
  "MFA verify sin access_token": "native.verifyWithoutToken",
  "Respuesta ilegible de la cuenta": "native.accountUnreadable",
  "Respuesta ilegible del perfil": "native.profileUnreadable",
  "Respuesta inesperada de Supabase: {}": "native.unexpectedBackend",
  "Respuesta inesperada de Supabase: usuario sin email": "native.backendUserWithoutEmail",
  "Respuesta inesperada del servidor de media: {}": "native.unexpectedMedia",
  "La respuesta no incluye URL": "native.answerWithoutUrl",
  "Respuesta sin URL": "native.answerNoUrl",
  "MIME inválido: {}": "native.invalidMime",
  "Ruta de base de datos inválida": "native.invalidDatabasePath",
  "Send sin id": "native.sendWithoutId",
  "Sesión perdida tras refresh": "native.sessionLostAfterRefresh",
  "Sesión sin refresh_token": "native.sessionWithoutRefresh",
  "Introduce el código de tu aplicación de autenticación": "native.resetFactorCode",
  "No se pudo leer la clave de cifrado de la cuenta: verifica primero el segundo factor": "native.saltBehindFactor",
  "Verifica primero el segundo factor": "native.verifyFactorFirst",
  "Verifica el segundo factor de la cuenta": "native.verifyAccountFactor",
  "Este dispositivo necesita tu segundo factor": "native.deviceNeedsFactor",
  "Tu cuenta no tiene un segundo factor activo": "native.noVerifiedFactor",
  "La respuesta del servicio de contraseñas filtradas no es válida": "native.pwnedReplyInvalid",
  "El perfil de la cuenta no se pudo actualizar": "native.profileNotUpdated",
  "Código de recuperación sin registro": "native.recoveryCodeNoRecord",
  "Respuesta ilegible del código de recuperación": "native.recoveryCodeUnreadable",
  "Código de recuperación ya usado": "native.recoveryCodeUsed",
  "Este código de recuperación se generó antes del último cambio de contraseña maestra o de códigos nuevos y ya no sirve": "native.recoveryCodeRetired",
  "Demasiados intentos con códigos de recuperación. Espera una hora antes de volver a intentarlo.": "native.recoveryTooManyTries",
  "Fila sin id en la lista": "native.rowWithoutId",
  "Códigos nuevos ilegibles: genéralos de nuevo": "native.newCodesUnreadable",
  "No hay códigos nuevos por confirmar": "native.noNewCodesPending",
  "No se pudieron guardar los códigos nuevos en la cuenta: los anteriores siguen funcionando. {}": "native.recoveryCodesNotStored",
  "No se pudieron anular los códigos de la cuenta: siguen funcionando. {}": "native.recoveryCodesNotRetired",
  "Desbloquea con la contraseña maestra actual antes de crear códigos": "native.recoveryCodesNeedCurrentKey",
  "Estos códigos son de una versión anterior: crea códigos nuevos": "native.oldRecoveryCodes",
  "La contraseña maestra se cambió, pero los códigos de recuperación anteriores no se pudieron anular en la cuenta; se volverá a intentar en la próxima sincronización. {}": "native.recoveryRetirementOwed",
  "Respuesta ilegible del recuento de códigos": "native.recoveryCountUnreadable",
  "Categoría sin id": "native.categoryWithoutId",
  "La respuesta es demasiado grande para mostrarla": "native.replyTooLarge",
};

type Pattern = { key: string; match: RegExp };

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

// Texts with values, the longest fixed part first, so that "Error en {}: {}" is tried after the
// messages it could swallow.
const PATTERNS: readonly Pattern[] = Object.entries(NATIVE_MESSAGES)
  .filter(([text]) => text.includes("{}"))
  .sort(([a], [b]) => b.replace(/\{\}/g, "").length - a.replace(/\{\}/g, "").length)
  .map(([text, key]) => ({ key, match: new RegExp(`^${text.split("{}").map(escapeRegExp).join("([\\s\\S]*?)")}$`) }));

const MAX_NESTING = 3;

function shown(text: string, depth: number): string {
  const key = NATIVE_MESSAGES[text];
  if (key) return i18n.t(key);
  if (depth >= MAX_NESTING) return text;
  for (const { key: patternKey, match } of PATTERNS) {
    const found = match.exec(text);
    if (!found) continue;
    const values: Record<string, string> = {};
    found.slice(1).forEach((value, i) => (values[`v${i + 1}`] = shown(value, depth + 1)));
    return i18n.t(patternKey, values);
  }
  return text;
}

/** A native text in the interface's language, or unchanged when the table does not know it. */
export function nativeText(text: string): string {
  return shown(text, 0);
}

/** What a rejected native call says, in the interface's language. */
export function nativeError(thrown: unknown): string {
  return nativeText(String(thrown));
}
