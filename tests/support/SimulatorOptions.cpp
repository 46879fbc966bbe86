/*
 * Walks the option list, pairs each option that needs a value with the entry after it, and applies
 * them one by one until one is refused.
 */
#include "support/SimulatorOptions.h"

#include "sim/DeviceOptions.h"

QString ApplySimulatorOptions(sim::Device &device, const QStringList &options)
{
    for (qsizetype i = 0; i < options.size(); ++i) {
        const std::string option = options[i].toStdString();
        std::string value;
        switch (sim::DeviceOptionKind(option)) {
        case sim::DeviceOption::Unknown:
            return QStringLiteral("not a device option: ") + options[i];
        case sim::DeviceOption::Flag:
            break;
        case sim::DeviceOption::WithValue:
            // Steps onto the value. With a lone {"--silent-at"}, i becomes 1, equals the size, and
            // options[0] is named in the message.
            if (++i == options.size())
                return options[i - 1] + QStringLiteral(" needs a value");
            value = options[i].toStdString();
            break;
        }
        // Options applied before a refused one stay in effect.
        const std::string problem = sim::ApplyDeviceOption(device, option, value);
        if (!problem.empty())
            return QString::fromStdString(problem);
    }
    return QString();
}
