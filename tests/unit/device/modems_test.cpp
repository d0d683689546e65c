#include "device/modems.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/text.h"
#include "support/temp_dir.h"

namespace kelvaro {
namespace {

class Sysfs : public TempDir {
public:
    void add_device(const std::string& device, const std::string& vendor, const std::string& product) const {
        make_directories(device);
        write(device + "/idVendor", vendor + '\n');
        write(device + "/idProduct", product + '\n');
    }

    void add_node(const std::string& numbers, const std::string& target) const {
        make_directories("dev/char");
        ASSERT_EQ(::symlink(("../../" + target).c_str(), (*this / "dev/char/" + numbers).c_str()), 0);
    }

private:
    void make_directories(const std::string& relative) const {
        std::string made = path();
        for (const auto name : split(relative, '/')) ::mkdir(made.append("/").append(name).c_str(), 0700);
    }
};

TEST(Modems, GroupsPortsByTheirDeviceEvenBehindAHub) {
    const Sysfs sysfs;
    EXPECT_EQ(get_modem_devices_json(sysfs.path()), R"({"devices":[]})");

    const std::string hub = "devices/platform/ahb/1b000000.usb/usb1/1-1";
    sysfs.add_device(hub, "05e3", "0608");
    sysfs.add_device(hub + "/1-1.1", "2c7c", "0125");
    sysfs.add_device(hub + "/1-1.2", "1bbb", "0000");
    sysfs.add_node("188:1", hub + "/1-1.1/1-1.1:1.1/ttyUSB1/tty/ttyUSB1");
    sysfs.add_node("180:176", hub + "/1-1.1/1-1.1:1.4/usbmisc/cdc-wdm0");
    sysfs.add_node("166:0", hub + "/1-1.2/1-1.2:1.0/tty/ttyACM0");
    sysfs.add_node("4:64", "devices/platform/serial8250/tty/ttyS0");
    EXPECT_EQ(get_modem_devices_json(sysfs.path()),
              R"({"devices":[{"manufct_id":"1bbb","product_id":"0000","ports":["/dev/ttyACM0"]},)"
              R"({"manufct_id":"2c7c","product_id":"0125","ports":["/dev/cdc-wdm0","/dev/ttyUSB1"]}]})");
}

TEST(Modems, DescribesADeviceOnlyByRowsWithBothItsIds) {
    const TempDir dir;
    const std::string database = dir.write("modem_db",
                                           "Acme,One,aaaa,0001,serial\n"
                                           "Other,Stranger,bbbb,0002,mbim\n"
                                           "Acme Ltd,Two \"XL\",aaaa,0002,serial & qmi\n"
                                           "Acme,,aaaa,0002,ncm\n"
                                           "Acme,Short,aaaa,0002\n"
                                           "Acme,Twin,aaaa,0002,ecm\n"
                                           "Acme,Mute,aaaa,0003, \n");
    const char* const cases[][5] = {
        {"aaaa", "0002", "Acme", R"(Two \"XL\", Twin)", "serial & qmi"},
        {"aaaa", "0003", "Acme", "Mute", "Unknown"},
        {"bbbb", "0003", "Other", "Unknown", "Unknown"},
        {"cccc", "0001", "Unknown", "Unknown", "Unknown"},
    };
    for (const auto& [vendor, product, manufacturer, model, protocol] : cases) {
        const std::string listing = str_format(
            "P:  Vendor=1d6b ProdID=0002 Rev= 5.04\nI:* If#= 0 Alt= 0 Driver=hub\n\n"
            "P:  Vendor=%s ProdID=%s Rev= 3.18\nI:* If#= 0 Alt= 0 Driver=option\nI:  If#= 0 Alt= 1 Driver=option\n"
            "I:* If#= 1 Alt= 0 Driver=option\nI:* If#= 2 Alt= 0 Driver=usb-storage\nI:* If#= 4 Alt= 0 "
            "Driver=qmi_wwan\n",
            vendor, product);
        EXPECT_EQ(get_modem_data_json(dir.write("devices", listing), database),
                  str_format(R"({"modems":[{"manufact":"%s","model":"%s","manufact_id":"%s","model_id":"%s",)"
                             R"("protocol":"%s","drivers":"option,option,qmi_wwan"}]})",
                             manufacturer, model, vendor, product, protocol));
    }
    EXPECT_EQ(get_modem_data_json(dir / "missing", database), R"({"modems":[]})");
}

TEST(Modems, NamesAtMost127CharactersOfDrivers) {
    const TempDir dir;
    std::string listing = "P:  Vendor=12d1 ProdID=1506 Rev= 1.02\n";
    std::string drivers;
    for (int i = 0; i < 9; ++i) {
        listing += str_format("I:* If#= %d Alt= 0 Driver=huawei_cdc_ncm\n", i);
        drivers += "huawei_cdc_ncm,";
    }
    EXPECT_EQ(get_modem_data_json(dir.write("devices", listing), dir / "missing"),
              R"({"modems":[{"manufact":"Unknown","model":"Unknown","manufact_id":"12d1","model_id":"1506",)"
              R"("protocol":"Unknown","drivers":")" +
                  drivers.substr(0, 127) + R"("}]})");
}

}  // namespace
}  // namespace kelvaro
