var __LOCAL__ =
{
    "en": {
        "i18n_ok": "OK"
    },
    "zh": {
        "i18n_ok": "确定"
    }
}

