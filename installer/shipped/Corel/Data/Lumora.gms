Lumora macros for CorelDRAW, as shipped with Corvel.
This file takes the place of the macro project Lumora.gms in CorelDRAW's GMS folder. The macro
project itself is made with CorelDRAW's own editor and is not part of this source tree.
