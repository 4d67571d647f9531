/*
 * Turns the program's arguments into one action and, for every action but running the bar, prints
 * the answer and gives the exit status. main() passes commandLineArguments() to parseCommandLine()
 * and calls answerCommandLine() only when the action is not RunBar. This happens before
 * QApplication exists, so no display is needed, and an option meant for the toolkit ends as
 * BadOption when it comes first.
 */
#include "app/commandline.h"
#include "app/autostart.h"

#include <cstdio>

CommandLine parseCommandLine(const QStringList& arguments)
{
    // No arguments leave the default action, RunBar.
    if (arguments.isEmpty())
        return {};
    const QString& first = arguments.first();
    if (first == QLatin1String("--help") || first == QLatin1String("-h"))
        return {StartAction::ShowHelp, {}};
    if (first == QLatin1String("--version"))
        return {StartAction::ShowVersion, {}};
    if (first == QLatin1String("--autostart")) {
        // value(1) is empty when nothing follows, so a bare --autostart ends as BadAutostartValue.
        // Anything after the value is ignored: "--autostart on x" acts as "on".
        const QString value = arguments.value(1);
        if (value == QLatin1String("on") || value == QLatin1String("off"))
            return {StartAction::Autostart, {}, value == QLatin1String("on")};
        return {StartAction::BadAutostartValue, value};
    }
    return {StartAction::BadOption, first};
}

QString usageText(const QString& settingsPath)
{
    return QStringLiteral("使い方: kestavor40 [--help | --version | --autostart on|off]\n"
                          "Kestavor V4.0 は、登録したファイルをワンクリックで起動するランチャーバーです。\n"
                          "引数なしで起動するとバーと通知領域のアイコンが現れます "
                          "(既に動いているときはそのバーを前面に出します)。\n"
                          "設定の保存先: %1\n"
                          "  -h, --help   この説明を表示して終了します\n"
                          "  --version    バージョンを表示して終了します\n"
                          "  --autostart on|off\n"
                          "               ログイン時の起動を登録 (on) または解除 (off) して終了します\n")
        .arg(settingsPath);
}

QString versionText() { return QStringLiteral("Kestavor V4.0 (kestavor40 %1)\n").arg(QLatin1String(KESTAVOR_VERSION)); }

int answerCommandLine(const CommandLine& commandLine, const QString& settingsPath)
{
    switch (commandLine.action) {
    case StartAction::ShowHelp:
        std::fputs(usageText(settingsPath).toUtf8().constData(), stdout);
        return 0;
    case StartAction::ShowVersion:
        std::fputs(versionText().toUtf8().constData(), stdout);
        return 0;
    case StartAction::Autostart: {
        const autostart::Result result = commandLine.autostartOn
            ? autostart::enableFile(autostart::entryPath(), autostart::programFile())
            : autostart::disable(autostart::entryPath());
        // The message carries no line end of its own, unlike the usage text, so one is added here.
        std::fprintf(result.ok ? stdout : stderr, "%s\n", result.message.toUtf8().constData());
        return result.ok ? 0 : 1;
    }
    case StartAction::BadAutostartValue: {
        // "--autostart maybe" adds ": maybe" to the message; a missing or empty value adds
        // nothing, not even the colon.
        const QString given = commandLine.badOption.isEmpty() ? QString() : QLatin1String(": ") + commandLine.badOption;
        std::fprintf(stderr, "kestavor40: --autostart には on か off を付けて下さい%s\n%s", given.toUtf8().constData(),
                     usageText(settingsPath).toUtf8().constData());
        return 2;
    }
    case StartAction::BadOption:
        std::fprintf(stderr, "kestavor40: 不明なオプションです: %s\n%s", commandLine.badOption.toUtf8().constData(),
                     usageText(settingsPath).toUtf8().constData());
        return 2;
    // main() starts the bar itself and never asks for this; the case keeps the switch complete.
    case StartAction::RunBar:
        break;
    }
    return 0;
}

QStringList commandLineArguments(int argc, char* argv[])
{
    QStringList arguments;
    // Starting at 1 skips the program name; an argc of 0 or 1 gives an empty list.
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}
