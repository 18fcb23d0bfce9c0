#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz programs into fuzz/corpus/<target>/.

Each seed is a small, plausible input that reaches deep into its target: a well-formed image,
a reader that answers discovery, a sysfs tree with a reader, an emulator file. libFuzzer
mutates from there. Run it again after changing an input format; the seeds are committed.
"""

import json
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent / "corpus"

FW1_MARKER = b"USB 3.0 SD Card Reader"
FW2_MARKER = b"Lightning SD Card Reader"
SIGNATURE = bytes([0x1D, 0xE6])  # 0xE61D, little-endian


def write(target, name, data):
    folder = HERE / target
    folder.mkdir(parents=True, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    (folder / name).write_bytes(data)


# --- firmware images -------------------------------------------------------------------------

def config_block(fw1_pages, fw2_pages, signature=True):
    block = bytearray(b"\xff" * 512)
    if signature:
        block[0:2] = SIGNATURE
    block[10:12] = struct.pack(">H", fw1_pages)
    block[12:14] = struct.pack(">H", fw2_pages)
    return bytes(block)


def section(pages, marker, version, offset=64):
    data = bytearray(b"\x00" * (pages * 256))
    text = marker + b"_KQ4806_FUZZ_" + version[:8] + b"_" + version[8:] + b"\x00"
    data[offset:offset + len(text)] = text
    return bytes(data)


def trailer():
    block = bytearray(b"\xff" * 512)
    block[0:2] = b"\x00\x00"
    return bytes(block)


def image(fw1_pages=2, fw2_pages=2, fw1_version=b"201805010001", fw2_version=b"201712070001",
          with_trailer=True, signature=True):
    data = config_block(fw1_pages, fw2_pages, signature)
    if fw1_pages:
        data += section(fw1_pages, FW1_MARKER, fw1_version)
    if fw2_pages:
        data += section(fw2_pages, FW2_MARKER, fw2_version)
    if with_trailer:
        data += trailer()
    return data


def image_seeds():
    write("image", "old_with_trailer", image())
    write("image", "current_without_trailer", image(fw2_version=b"201805010001",
                                                    with_trailer=False))
    write("image", "trailer_fragment", image(with_trailer=False) + b"\xff" * 100)
    write("image", "no_fw2", image(fw2_pages=0))
    write("image", "no_sections", config_block(0, 0))
    write("image", "half_block", config_block(0, 0)[:256])
    write("image", "marker_at_end", config_block(2, 0) + b"\x00" * (512 - 40) + FW1_MARKER
          + b"_a_b_c" + b"\x00" * 12)
    write("image", "long_identification", config_block(2, 2)
          + section(2, FW1_MARKER, b"2018050100012345678901234567890")
          + section(2, FW2_MARKER, b"20171207000123456789012345678901234567890"))


# --- the device check (header of fuzz/check_fuzzer.cpp, then storage) ------------------------

def check_header(flash=False, signature=False, no_versions=False, row=61, faults=(),
                 power_cut=0, chip_type=0):
    flags = (1 if flash else 0) | (2 if signature else 0) | (4 if no_versions else 0)
    header = bytearray([flags, row])
    for index in range(2):
        header += bytes(faults[index]) if index < len(faults) else b"\x00\x00\x00\x00"
    header += bytes([power_cut, chip_type])
    return bytes(header)


def check_seeds():
    old = image()
    current = image(fw2_version=b"201805010001")
    write("check", "sector_old", check_header() + old)
    write("check", "sector_current", check_header() + current)
    write("check", "flash_old_row61", check_header(flash=True, row=61) + old)
    write("check", "flash_old_row0", check_header(flash=True, row=0) + old)
    write("check", "flash_no_fw2", check_header(flash=True, row=22) + image(fw2_pages=0))
    write("check", "blank_sector", check_header())
    write("check", "foreign_chip", check_header() + image(signature=False))
    write("check", "sector_read_retries",
          check_header(faults=[(2, 1, 3, 0)]) + old)  # 0xE5 fails three times after one
    write("check", "flash_no_answer",
          check_header(flash=True, faults=[(4, 20, 2, 1)]) + old)  # 0xE8 silent twice
    write("check", "power_cut", check_header(power_cut=5) + old)
    write("check", "no_image_versions", check_header(no_versions=True) + old)
    write("check", "sector_reporting_flash", check_header(chip_type=1) + old)
    write("check", "sector_too_long", check_header() + config_block(0x01FF, 0x0002) + old[512:])


# --- the identify step (FuzzedDataProvider: control bytes from the end, data from the front) --

class ProviderInput:
    """Builds an input for FuzzedDataProvider: ConsumeIntegral takes bytes from the end,
    ConsumeBytes from the front."""

    def __init__(self):
        self.front = bytearray()
        self.back = bytearray()  # in consumption order

    def integral(self, value, size):
        # FuzzedDataProvider builds the value from the last byte on, most significant first.
        self.back += value.to_bytes(size, "big")
        return self

    def byte(self, value):
        self.back.append(value)
        return self

    def data(self, payload):
        self.front += payload
        return self

    def bytes(self):
        return bytes(self.front) + bytes(reversed(self.back))


def identify_reply(chip_type):
    reply = bytearray(20)
    reply[0:2] = b"\xe6\x1d"
    reply[2:4] = b"\x48\x06"
    reply[11] = chip_type
    return bytes(reply)


def identify_seed(chip_type, flash_answer):
    seed = ProviderInput()
    seed.integral(0x1840EF, 4).byte(0x00).integral(61, 4).byte(0x00)  # decoder part
    seed.byte(0x00).byte(0x00)  # record: disk path and mutex, no earlier type, unset mode
    seed.byte(0x00).byte(0x00).data(identify_reply(chip_type))  # open, good identify
    if flash_answer is not None:
        seed.byte(0x00).byte(0x00).data(flash_answer)  # open, good flash identification
    seed.byte(0x00).byte(0x00)  # the second record
    seed.byte(0x00).byte(0x00).data(flash_answer or b"")
    return seed.bytes()


def identify_seeds():
    write("identify", "spi_flash_winbond", identify_seed(1, bytes([0xEF, 0x40, 0x18])))
    write("identify", "spi_flash_unknown", identify_seed(1, bytes([0x00, 0x00, 0x00])))
    write("identify", "sector_storage", identify_seed(2, None))
    write("identify", "no_flash", identify_seed(3, None))
    write("identify", "refused_type", identify_seed(7, None))
    write("identify", "status_check_condition",
          ProviderInput().integral(0, 4).byte(0).integral(0, 4).byte(0).byte(0).byte(0)
          .byte(0).byte(0x40).byte(2).data(identify_reply(1)).bytes())


# --- sysfs trees (script of fuzz/sysfs_tree_fuzzer.cpp) ----------------------------------------

XHCI = "devices/pci0000:00/0000:00:14.0"


class Tree:
    def __init__(self):
        self.lines = []

    def usb_device(self, path, devnum):
        name = path.rsplit("/", 1)[-1]
        bus = name[3:] if name.startswith("usb") else name.split("-")[0]
        self.lines += [f"d {XHCI}/{path}", f"f {XHCI}/{path}/busnum {bus}\\n",
                       f"f {XHCI}/{path}/devnum {devnum}\\n",
                       f"l bus/usb/devices/{name} ../../../{XHCI}/{path}"]
        return self

    def usb_interface(self, device_path, number, interface_class):
        device = device_path.rsplit("/", 1)[-1]
        if device.startswith("usb"):
            device = device[3:] + "-0"
        path = f"{device_path}/{device}:{number}"
        self.lines += [f"d {XHCI}/{path}", f"f {XHCI}/{path}/bInterfaceClass {interface_class}\\n",
                       f"l bus/usb/devices/{device}:{number} ../../../{XHCI}/{path}"]
        return self

    def scsi_disk(self, parent, host, lun, generic, block):
        address = f"{host}:0:0:{lun}"
        disk = f"{XHCI}/{parent}/host{host}/target{host}:0:0/{address}"
        self.lines += [f"d {disk}/scsi_disk/{address}", f"f {disk}/type 0\\n"]
        if generic:
            self.lines.append(f"d {disk}/scsi_generic/{generic}")
        if block:
            self.lines.append(f"d {disk}/block/{block}")
        self.lines.append(f"l class/scsi_disk/{address} ../../{disk}/scsi_disk/{address}")
        return self

    def root_hub(self, bus):
        return self.usb_device(f"usb{bus}", 1).usb_interface(f"usb{bus}", "1.0", "09")

    def line(self, text):
        self.lines.append(text)
        return self

    def text(self):
        return "\n".join(self.lines) + "\n"


def sysfs_seeds():
    single = (Tree().root_hub(1).usb_device("usb1/1-2", 3).usb_interface("usb1/1-2", "1.0", "08")
              .scsi_disk("usb1/1-2/1-2:1.0", 6, 0, "sg2", "sdb"))
    write("sysfs_tree", "single_reader", single.text())
    composite = (Tree().root_hub(1).usb_device("usb1/1-4", 5)
                 .usb_interface("usb1/1-4", "1.0", "03")
                 .usb_interface("usb1/1-4", "1.1", "08")
                 .scsi_disk("usb1/1-4/1-4:1.1", 7, 0, "sg3", "sdc"))
    write("sysfs_tree", "composite_reader", composite.text())
    two_slots = (Tree().root_hub(1).usb_device("usb1/1-3", 4)
                 .usb_interface("usb1/1-3", "1.0", "08")
                 .scsi_disk("usb1/1-3/1-3:1.0", 8, 1, "sg3", "sdc")
                 .scsi_disk("usb1/1-3/1-3:1.0", 8, 0, None, "sdb"))
    write("sysfs_tree", "two_slot_reader", two_slots.text())
    hub = (Tree().root_hub(1).usb_device("usb1/1-1", 2).usb_interface("usb1/1-1", "1.0", "09")
           .usb_device("usb1/1-1/1-1.2", 3).usb_interface("usb1/1-1/1-1.2", "1.0", "03")
           .line(f"q {XHCI[len('devices/'):]}/usb1/1-1/1-1.2"))
    write("sysfs_tree", "hub_with_keyboard", hub.text())
    hostile = (Tree().root_hub(1).usb_device("usb1/1-2", 3)
               .usb_interface("usb1/1-2", "1.0", "08")
               .scsi_disk("usb1/1-2/1-2:1.0", 6, 0, "sg2", "sdb")
               .line(f"l {XHCI}/usb1/1-2/1-2:1.0/host7 /")
               .line("l bus/usb/devices/1-5 ../../../../outside")
               .line("l bus/usb/devices/1-8 1-8")
               .line("l bus/usb/devices/1-9 1-11")
               .line("l bus/usb/devices/1-11 1-9")
               .line("l bus/usb/devices/1-12 /proc/self/root")
               .line(f"d {XHCI}/usb1/1-13")
               .line(f"p {XHCI}/usb1/1-13/devnum")
               .line(f"f {XHCI}/usb1/1-13/busnum 1\\n")
               .line(f"l bus/usb/devices/1-13 ../../../{XHCI}/usb1/1-13")
               .line("l class/scsi_disk/9:0:0:0 9:0:0:0")
               .line("q ../../etc")
               .line("q pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/7:0:0:0"))
    write("sysfs_tree", "hostile", hostile.text())
    write("sysfs_tree", "devices_link_out",
          "l devices ../..\nl bus/usb/devices/1-5 ../../../devices/usb1/1-5\n")


# --- emulator files ----------------------------------------------------------------------------

def emulator_seeds():
    example = {
        "readers": [{
            "chipType": 1,
            "flash": {"row": 61, "ids": {"9F": "ef4018"}, "sizeBytes": 1048576},
            "firmware": "old", "serial": "QUINTRELMP000000042", "persist": "reader0.bin",
            "faults": [{"opcode": "e8", "after": 100, "count": 3}],
            "attachment": "simple"}],
        "otherUsbDevices": 1}
    write("emulator_file", "design_example", json.dumps(example, indent=2))
    sector = {"readers": [{"chipType": 2, "flash": {"sizeBytes": 65536}, "firmware": "current",
                           "attachment": "twoSlots"}]}
    write("emulator_file", "sector_two_slots", json.dumps(sector))
    several = {"readers": [{"chipType": 0}, {"chipType": 3, "attachment": "composite"},
                           {"chipType": 1, "flash": {"row": 22, "ids": {"90": "", "AB": "1c13"},
                                                     "sizeBytes": 65536},
                            "firmware": "blank"}],
               "otherUsbDevices": 2}
    write("emulator_file", "several_readers", json.dumps(several))
    image_file = {"readers": [{"chipType": 2, "flash": {"sizeBytes": 4096},
                               "firmware": "image.bin"}]}
    write("emulator_file", "image_file", json.dumps(image_file).encode() + b"\x00" + image())
    persist = {"readers": [{"chipType": 2, "flash": {"sizeBytes": 2048}, "persist": "p.bin"}]}
    write("emulator_file", "persist_file",
          json.dumps(persist).encode() + b"\x00" + image(with_trailer=False))
    write("emulator_file", "bad_key", '{"readers": [{"chipTyp": 1}]}')
    write("emulator_file", "empty", "{}")


if __name__ == "__main__":
    image_seeds()
    check_seeds()
    identify_seeds()
    sysfs_seeds()
    emulator_seeds()
