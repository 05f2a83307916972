/*
 * Gives the image code fixed message texts in two groups: image_c operations first, then those of
 * sub_image_c under the SUB_ prefix. As const pointers at namespace scope they have internal
 * linkage, so several source files can include the header without duplicate definitions. Equal
 * texts in different source files need not share an address, so compare them by content, not by
 * pointer.
 */
#pragma once
// Texts of the exceptions thrown by image operations: each is the signature of the operation.

const char* const CREATE_ERROR = "void image_c::create(int _width, int _height, format_e _format)";
const char* const CHANGE_FORMAT_ERROR = "void image_c::changeFormat(...)";
const char* const FILL_ERROR = "void image_c::fill(bgra_c _bgra)";
const char* const SCALE_POINT_ERROR = "void image_c::scalePoint(...)";
const char* const SCALE_BILINEAR_ERROR = "void image_c::scaleBilinear(...)";
const char* const SCALE_BICUBIC_ERROR = "void image_c::scaleBicubic(...)";
const char* const FILTER_ERROR = "void image_c::filter(const int _mask[3][3], bool _wrap, bool _normalize)";
const char* const NORMAL_MAP_ERROR = "void image_c::makeNormalMap(format_e _format, bool _wrap)";
const char* const SAVE_DDS_ERROR = "void image_c::saveDDS(obuf_file_c& _file) const";

const char* const SUB_IMAGE_ERROR =
    "sub_image_c::sub_image_c(const image_c& _image, int _x, int _y, int _width, int _height)";
const char* const SUB_ASSIGN_ERROR = "image_c& sub_image_c::operator=(const image_c& _image)";
const char* const SUB_CREATE_ERROR = "void sub_image_c::create(int _width, int _height, format_e _format)";
const char* const SUB_RELEASE_ERROR = "void sub_image_c::release()";
const char* const SUB_CHANGE_FORMAT_ERROR = "void sub_image_c::changeFormat(format_e _format, float _quality)";
// The text ends without the closing parenthesis.
const char* const SUB_NORMAL_MAP_ERROR = "void sub_image_c::makeNormalMap(format_e _format, bool _wrap";
const char* const SUB_SCALE_ERROR = "void sub_image_c::scale(int _width, int _height, resample_e _resample)";
const char* const SUB_FILTER_ERROR =
    "void sub_image_c::filter(const int _mask[3][3], bool _wrap, bool _normalize)";
// The two load overloads have texts that differ only in the parameter, so a message tells a load
// by path from a load by file object.
const char* const SUB_LOAD_PATH_ERROR = "image_base_c::type_e sub_image_c::load(const char* _path)";
const char* const SUB_LOAD_FILE_ERROR = "image_base_c::type_e sub_image_c::load(ibuf_file_c& _file)";
