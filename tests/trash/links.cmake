set(_links mnemora_platform_base)
